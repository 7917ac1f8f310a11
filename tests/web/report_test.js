// The class report page in one browser engine (Chromium unless ENGINE says firefox or webkit):
//   node report_test.js WEB_DIR NATIVE_PROGRAM RUN_DIR [ENGINE]
// Two statistics files, one a test run of the native program played and saved, the other a
// golden file, are dropped on report.html (and picked through its file input); the table the page
// shows is checked cell by cell against the native `report --csv` of the same files, the CSV and
// HTML downloads byte for byte against the native command's files, and a file that is no
// statistics file against the native command's complaint. Each pick adds to the report, whose
// list of files removes one or clears all; a folder dropped or chosen, a folder per week inside
// it, is taken as the native command walks a folder. The page asks no server for anything once
// it is loaded, links to the game and back, and works offline from the service worker's cache. Outside Chromium
// the files are dropped by a drop event of the page's own (WebDriver drops no files), the downloads
// are checked up to the file the page hands the browser, and folders and offline are not tried.
// Needs `npm ci` here.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const { launchEngine, runChecks } = require('./engines.js');
const { serveFolder } = require('./serve.js');

const [webDir, nativeProgram, runDir] = process.argv.slice(2, 5).map((a) => a && path.resolve(a));
const engine = process.argv[5] || 'chromium';
if (!webDir || !nativeProgram || !runDir) {
  console.error('usage: node report_test.js WEB_DIR NATIVE_PROGRAM RUN_DIR [ENGINE]');
  process.exit(2);
}

// The native `report` command in `dir`, on names as the page knows them.
function nativeReport(dir, args) {
  const run = spawnSync(nativeProgram, ['report', ...args], { cwd: dir });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr.toString() };
}

// RFC 4180 records of a CSV text (quoted fields, "" inside them).
function parseCsv(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(field); field = ''; }
    else if (c === '\r' && text[i + 1] === '\n') { row.push(field); rows.push(row); row = []; field = ''; ++i; }
    else field += c;
  }
  if (field !== '' || row.length) throw new Error('the CSV does not end with CR LF');
  return rows;
}

// The report table's rows as shown in the page's frame: each a group's heading (its text) or
// a row of figures (its cells' texts).
function shownTable(page) {
  return page.evaluate(() => {
    const doc = document.getElementById('report').contentDocument;
    return Array.from(doc.querySelectorAll('table tbody tr')).map((tr) => (tr.classList.contains('group')
      ? { heading: tr.textContent }
      : { cells: Array.from(tr.cells).map((td) => td.textContent) }));
  });
}

// Each shown row against the CSV row of the same place: the figures alike, and each group of
// rows (a pupil's period of one file, the pupil's latest totals, the class) headed by its pupil
// and file. CSV fields begun with "'" (kept from a spreadsheet's formulas) show without it.
function compareTable(shown, csv, what) {
  const [header, ...records] = csv;
  const col = (name) => {
    const i = header.indexOf(name);
    if (i < 0) throw new Error(`the native CSV has no column ${name}`);
    return i;
  };
  const rows = shown.filter((r) => r.cells);
  if (rows.length !== records.length)
    throw new Error(`${what}: the page shows ${rows.length} rows, the native CSV has ${records.length}`);
  const plain = (text) => text.replace(/^'(?=[=+\-@\t\r])/, '');
  let r = 0, group = null;
  for (const row of shown) {
    if (row.heading !== undefined) {
      group = row.heading;
      continue;
    }
    const rec = records[r++];
    const classRow = rec[col('row')] === 'class';
    const figure = (name) => (rec[col(name)] === '' ? '-' : rec[col(name)]);
    const wanted = [
      rec[col('hand_position')], rec[col('last_game')], rec[col('shots')], rec[col('hits')],
      rec[col('misses')], figure('accuracy_percent'), figure('seconds_per_hit'), rec[col('play_time')],
    ];
    if (row.cells.join('|') !== wanted.join('|'))
      throw new Error(`${what}: row ${r} shows ${row.cells.join('|')}, the native CSV says ${wanted.join('|')}`);
    const heading = classRow ? 'Class: '
      : `${plain(rec[col('pupil')])}, ${rec[col('figures')] === 'period' ? 'new in' : 'totals in'} ${plain(rec[col('file')])}`;
    if (group === null || !group.startsWith(heading))
      throw new Error(`${what}: row ${r} stands under "${group}", not "${heading}"`);
  }
}

const waitFor = (page, fn, what, arg, timeoutMs = 10000) => page.waitFor(fn, what, timeoutMs, arg);

// Waits for the report to be shown for the n-th time.
function reportShown(page, n, what) {
  return waitFor(page, (k) => (window.classReportShown || 0) >= k, what, n);
}

// Files dropped on the zone: in Chromium as the browser drops them from the desktop (enter,
// over, drop); elsewhere as a drop event of the page's own with the same files.
async function dropFiles(page, paths) {
  if (engine === 'chromium') {
    const element = await page.page.$('#drop');
    const data = { items: [], files: paths, dragOperationsMask: 1 };
    await element.dragEnter(data);
    await element.dragOver(data);
    await element.drop(data);
    return;
  }
  const files = paths.map((p) => ({ name: path.basename(p), bytes: Array.from(fs.readFileSync(p)) }));
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const f of list) transfer.items.add(new File([Uint8Array.from(f.bytes)], f.name));
    const zone = document.getElementById('drop');
    for (const type of ['dragenter', 'dragover', 'drop'])
      zone.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

// A download: in Chromium the browser's file, elsewhere the file the page hands the browser.
async function download(page, downloads, button, name) {
  if (engine !== 'chromium') {
    await page.evaluate(() => {
      window.handedOver = null;
      HTMLAnchorElement.prototype.click = function () {
        const link = this;
        fetch(link.href).then((r) => r.arrayBuffer()).then((b) => {
          window.handedOver = { name: link.download, bytes: Array.from(new Uint8Array(b)) };
        });
      };
    });
    await page.click(button);
    await waitFor(page, () => window.handedOver !== null, `the file ${button} hands the browser`);
    const handed = await page.evaluate(() => window.handedOver);
    if (handed.name !== name) throw new Error(`${button} names the file "${handed.name}", not ${name}`);
    return Buffer.from(handed.bytes);
  }
  const file = path.join(downloads, name);
  fs.rmSync(file, { force: true });
  await page.click(button);
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 100));
  if (!fs.existsSync(file)) throw new Error(`${button} gave no file ${name}`);
  await new Promise((r) => setTimeout(r, 200));
  return fs.readFileSync(file);
}

async function main() {
  fs.rmSync(runDir, { recursive: true, force: true });
  const files = path.join(runDir, 'files');
  fs.mkdirSync(files, { recursive: true });

  // Ben plays a game and saves it: the program's own statistics file.
  const play = path.join(runDir, 'play');
  fs.mkdirSync(path.join(play, 'drive'), { recursive: true });
  fs.writeFileSync(path.join(play, 'script.qbs'), [
    'wait 2', 'key alt+p', 'wait 2', 'key enter', 'wait 60',
    ...Array(6).fill(['key space', 'wait 14', 'key right', 'wait 4']).flat(),
    'key esc', 'wait 20', 'key alt+f', 'wait 2', 'key s', 'wait 2', 'type "ben.sta"', 'wait 2',
    'key enter', 'wait 4', '',
  ].join('\n'));
  execFileSync(nativeProgram, ['--headless', 'script.qbs', '--drive-c', 'drive', '--clock',
                               '2026-12-22T10:00:01'], { cwd: play });
  fs.copyFileSync(path.join(play, 'drive', 'ben.sta'), path.join(files, 'ben.sta'));
  fs.copyFileSync(path.join(__dirname, '..', 'scripts', 'stats_load_view', 'drive', 'saved.sta'),
                  path.join(files, 'saved.sta'));
  fs.writeFileSync(path.join(files, 'notes.txt'), 'no statistics here\n');
  // A folder with both, and a file of another kind that the folder's reading passes over.
  const folder = path.join(files, 'class');
  fs.mkdirSync(folder);
  for (const f of ['ben.sta', 'saved.sta', 'notes.txt']) fs.copyFileSync(path.join(files, f), path.join(folder, f));

  // A file whose name a spreadsheet would take as a formula.
  fs.copyFileSync(path.join(files, 'ben.sta'), path.join(files, '=SUM(1+1).sta'));
  // A term: a folder per week, walked into; and two weeks of Ben's picked one after the other.
  const term = path.join(files, 'term');
  for (const week of ['week1', 'week2']) {
    fs.mkdirSync(path.join(term, week), { recursive: true });
    fs.copyFileSync(path.join(files, week === 'week1' ? 'saved.sta' : 'ben.sta'), path.join(term, week, 'ben.sta'));
  }
  fs.copyFileSync(path.join(files, 'saved.sta'), path.join(term, 'week2', 'saved.sta'));

  const two = ['saved.sta', 'ben.sta'];
  const nativeCsv = nativeReport(files, ['--csv', ...two]);
  if (nativeCsv.status !== 0) throw new Error(`native report --csv: status ${nativeCsv.status}: ${nativeCsv.stderr}`);
  const csv = parseCsv(nativeCsv.stdout.toString());
  const pupils = new Set(csv.slice(1).filter((r) => r[0] === 'pupil').map((r) => r[1]));
  if (pupils.size !== 2 || !csv.some((r) => r[0] === 'class'))
    throw new Error(`the native report of the two files is not of two pupils and the class:\n${nativeCsv.stdout}`);
  if (nativeReport(files, ['--html', 'native.html', ...two]).status !== 0) throw new Error('native report --html failed');
  const nativeHtml = fs.readFileSync(path.join(files, 'native.html'));
  const withBad = nativeReport(files, ['--csv', ...two, 'notes.txt']);
  const nativeProblems = withBad.stderr.split('\n').filter((l) => l).map((l) => l.replace(/^quaverbustermax: report: /, ''));
  if (withBad.status !== 1 || nativeProblems.length !== 1) throw new Error(`native report with notes.txt: ${withBad.stderr}`);
  const folderCsv = nativeReport(files, ['--csv', 'class']);
  if (folderCsv.status !== 0) throw new Error(`native report of a folder: ${folderCsv.stderr}`);
  const termCsv = nativeReport(files, ['--csv', 'term']);
  if (termCsv.status !== 0) throw new Error(`native report of a term: ${termCsv.stderr}`);
  const addedCsv = nativeReport(files, ['--csv', 'saved.sta', 'ben.sta', '=SUM(1+1).sta']);
  const removedCsv = nativeReport(files, ['--csv', 'saved.sta', '=SUM(1+1).sta']);

  // Every file the server gives (outside Chromium, to tell that the files go nowhere).
  const served = [];
  const server = await serveFolder(webDir, (name) => served.push(name));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchEngine(engine, { runDir });
  await runChecks(browser, server, async () => {
    const page = await browser.newTab(null, { width: 1200, height: 900 });
    const errors = page.errors;
    // Every request the page makes, to tell that the files go nowhere.
    const requests = [];
    if (page.page) page.page.on('request', (r) => requests.push({ url: r.url(), method: r.method() }));
    const url = () => page.evaluate(() => location.href);

    // From the game's page to the report's.
    await page.goto(origin);
    await page.follow('a[href="report.html"]');
    await waitFor(page, () => location.pathname.endsWith('/report.html') && window.classReportReady === true,
                  'the report module');
    console.log('ok: the game page links to the report page, which loads its module');
    // The offline worker has what it keeps, and the browser the page's icon, before the
    // requests are watched.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await new Promise((r) => setTimeout(r, 500));
    const loaded = requests.length;
    const servedBefore = served.length;

    // Two files picked.
    await page.uploadFile('#pick-files', ...two.map((f) => path.join(files, f)));
    await reportShown(page, 1, 'the report of two picked files');
    compareTable(await shownTable(page), csv, 'two files picked');
    console.log(`ok: two picked files: the table equals the native CSV (${csv.length - 1} rows)`);

    const downloads = fs.mkdtempSync(path.join(runDir, 'downloads-'));
    if (engine === 'chromium') {
      const cdp = await page.page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    }
    if (!(await download(page, downloads, '#download-csv', 'class_report.csv')).equals(nativeCsv.stdout))
      throw new Error('the CSV download differs from the native report --csv');
    console.log('ok: the CSV download is byte for byte the native report --csv');
    if (!(await download(page, downloads, '#download-html', 'class_report.html')).equals(nativeHtml))
      throw new Error('the page download differs from the native report --html');
    const charts = await page.evaluate(() =>
      document.getElementById('report').contentDocument.querySelectorAll('svg').length);
    if (charts < 2) throw new Error(`the shown report has ${charts} charts`);
    console.log(`ok: the page download is byte for byte the native report --html; ${charts} charts shown`);

    // The same two files and one that is none, dropped on the zone as the browser drops them.
    await dropFiles(page, [...two, 'notes.txt'].map((f) => path.join(files, f)));
    await reportShown(page, 2, 'the report of three dropped files');
    compareTable(await shownTable(page), csv, 'three files dropped');
    const problems = await page.evaluate(() =>
      Array.from(document.querySelectorAll('#problems li'), (li) => li.textContent));
    if (problems.join('\n') !== nativeProblems.join('\n'))
      throw new Error(`the page says "${problems.join('; ')}", the native command "${nativeProblems.join('; ')}"`);
    console.log(`ok: three dropped files: the table as before, and "${problems[0]}" as natively`);

    // Another pick adds to the report, which lists what it holds; one removed, the rest stays.
    await page.uploadFile('#pick-files', path.join(files, '=SUM(1+1).sta'));
    await reportShown(page, 3, 'the report after a third pick');
    compareTable(await shownTable(page), parseCsv(addedCsv.stdout.toString()), 'a pick added');
    if (!(await download(page, downloads, '#download-csv', 'class_report.csv')).equals(addedCsv.stdout))
      throw new Error('the CSV download after a pick added differs from the native report --csv');
    const held = await page.evaluate(() => Array.from(document.querySelectorAll('#held li span'), (s) => s.textContent));
    if (held.join('|') !== 'saved.sta|ben.sta|notes.txt|=SUM(1+1).sta')
      throw new Error(`the page lists ${held.join(', ')}`);
    await page.click('#held li:nth-child(2) button');
    await reportShown(page, 4, 'the report after a file removed');
    await page.click('#held li:nth-child(2) button'); // notes.txt
    await reportShown(page, 5, 'the report after a second file removed');
    compareTable(await shownTable(page), parseCsv(removedCsv.stdout.toString()), 'two files removed');
    if (!(await page.evaluate(() => document.getElementById('problems').hidden))) throw new Error('a removed file is still a problem');
    console.log('ok: picks add to the report; the list of its files removes one at a time; CSV fields begun with = are neutralised');
    await page.click('#clear-all');
    await waitFor(page, () => document.getElementById('report').hidden &&
      document.getElementById('held').hidden && document.getElementById('download-csv').disabled, 'clear all');
    console.log('ok: clear all empties the report');

    // A folder dropped: its statistics files, in name order, the others passed over.
    if (engine === 'chromium') {
      await dropFiles(page, [folder]);
      await reportShown(page, 6, 'the report of a dropped folder');
      compareTable(await shownTable(page), parseCsv(folderCsv.stdout.toString()), 'a folder dropped');
      if (!(await page.evaluate(() => document.getElementById('problems').hidden)))
        throw new Error('a folder\'s other file was reported');
      if (!(await download(page, downloads, '#download-csv', 'class_report.csv')).equals(folderCsv.stdout))
        throw new Error('the CSV download of a folder differs from the native report --csv of it');
      console.log('ok: a dropped folder reports as the native command reports it');

      // A term's folder, a folder per week: walked into as the native command walks it.
      await page.click('#clear-all');
      await dropFiles(page, [term]);
      await reportShown(page, 7, 'the report of a dropped term');
      compareTable(await shownTable(page), parseCsv(termCsv.stdout.toString()), 'a term dropped');
      if (!(await download(page, downloads, '#download-csv', 'class_report.csv')).equals(termCsv.stdout))
        throw new Error('the CSV download of a term differs from the native report --csv of it');
      const periods = await page.evaluate(() =>
        document.getElementById('report').contentDocument.querySelectorAll('tr.period').length);
      console.log(`ok: a dropped folder of weeks is walked into as natively (${periods} period rows)`);

      // The same term chosen with "Choose a folder…": every file below it, as natively.
      await page.click('#clear-all');
      await page.uploadFile('#pick-folder', term);
      await reportShown(page, 8, 'the report of a chosen term');
      compareTable(await shownTable(page), parseCsv(termCsv.stdout.toString()), 'a term chosen');
      console.log('ok: a chosen folder of weeks is read as natively');

      const since = requests.slice(loaded).filter((r) => !r.url.startsWith('blob:') && !r.url.startsWith('data:'));
      if (since.length) throw new Error(`the page asked for ${since.map((r) => `${r.method} ${r.url}`).join(', ')}`);
      const elsewhere = requests.filter((r) => !r.url.startsWith(origin) && !r.url.startsWith('blob:'));
      if (elsewhere.length) throw new Error(`the page asked elsewhere: ${elsewhere.map((r) => r.url).join(', ')}`);
      console.log(`ok: nothing requested while reporting (${loaded} requests, all for the page's own files)`);
    } else {
      const since = served.slice(servedBefore);
      if (since.length) throw new Error(`the server was asked for ${since.join(', ')} while reporting`);
      console.log('ok: the server was asked for nothing while reporting');
    }

    await page.follow('#to-game');
    await waitFor(page, (o) => location.href === o && document.readyState === 'complete',
                  'the game page after the report\'s link', origin);
    if ((await url()) !== origin) throw new Error(`the report's link leads to ${await url()}`);
    console.log('ok: the report page links back to the game');

    // Offline, once the worker has the files.
    if (engine === 'chromium') {
      const offline = await browser.newTab(null, { width: 1200, height: 900 });
      await offline.goto(`${origin}report.html`);
      await offline.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await offline.page.setOfflineMode(true);
      await offline.reload();
      await waitFor(offline, () => window.classReportReady === true, 'the report module offline');
      await offline.uploadFile('#pick-files', ...two.map((f) => path.join(files, f)));
      await reportShown(offline, 1, 'the report offline');
      compareTable(await shownTable(offline), csv, 'offline');
      console.log('ok: the report page works offline from the worker\'s cache');
      errors.push(...offline.errors);
      await offline.close();
    }

    if (errors.length) throw new Error(`errors on the page: ${errors.join('; ')}`);
  });
}

main().catch((e) => {
  console.error(`FAILED: ${e.stack || e.message}`);
  process.exit(1);
});
