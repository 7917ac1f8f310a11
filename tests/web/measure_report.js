// How long the class report page takes for a folder of statistics files:
//   node measure_report.js WEB_DIR [COUNT]
// Makes COUNT files (1,000 unless told) of 30 pupils from the golden saved.sta, their names and
// dates changed, drops the folder on report.html in headless Chromium and prints the time from
// the drop to the report shown, best of five, and the size of the page made; it fails when any
// file was not read. Each drop of the folder takes the place of the last one. The best run's
// steps are told as the page timed them: the drop handed over (from the script's drop to the
// page's drop event), the folder walked, the files read, the report made and shown. Needs
// `npm ci` here.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
let puppeteer;
const { launchChromium, loadPuppeteer } = require('./chromium.js');
const { serveFolder } = require('./serve.js');

const webDir = path.resolve(process.argv[2] || '.');
const count = Number(process.argv[3] || 1000);

function makeFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qbm-class-'));
  const golden = fs.readFileSync(path.join(__dirname, '..', 'scripts', 'stats_load_view', 'drive', 'saved.sta'));
  for (let i = 0; i < count; ++i) {
    const file = Buffer.from(golden);
    const name = `PUPILS\\PUPIL${String(i % 30).padStart(2, '0')}.STA`;
    file.fill(0x20, 2, 40);
    file.write(name, 2, 'latin1');
    // Block k's date at 92 + 18k: a week further on for every copy of a pupil.
    const day = 1 + Math.floor(i / 30) % 28;
    for (let k = 0; k < 8; ++k) file.write(`12/${String(day).padStart(2, '0')}/26`, 92 + 18 * k, 'latin1');
    fs.writeFileSync(path.join(folder, `f${String(i).padStart(4, '0')}.sta`), file);
  }
  return folder;
}

async function main() {
  puppeteer = await loadPuppeteer();
  const folder = makeFolder();
  const server = await serveFolder(webDir);
  const args = ['--disable-gpu', '--no-first-run'];
  const browser = await launchChromium(puppeteer, args);
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/report.html`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.classReportReady === true);
    const zone = await page.$('#drop');
    const times = [];
    const steps = [];
    const origin = await page.evaluate(() => performance.timeOrigin);
    // The page's own timing of the last gesture, each step's time after the one before.
    const stepsSince = async (start) => {
      const phases = (await page.evaluate(() => window.classReportPhases)) || {};
      let last = start - origin;
      return ['given', 'walked', 'listed', 'read', 'made', 'shown'].map((step) => {
        if (phases[step] === undefined) return `${step} -`; // not timed by the page
        const took = phases[step] - last;
        last = phases[step];
        return `${step} ${Math.round(took)}`;
      }).join(', ');
    };
    let shown = 0;
    for (let run = 1; run <= 5; ++run) {
      const data = { items: [], files: [folder], dragOperationsMask: 1 };
      await zone.dragEnter(data);
      await zone.dragOver(data);
      const start = Date.now();
      await zone.drop(data);
      await page.waitForFunction((k) => window.classReportShown >= k, { polling: 'raf', timeout: 60000 }, ++shown);
      times.push(Date.now() - start);
      steps.push(await stepsSince(start));
    }
    const size = await page.evaluate(() => document.getElementById('report').srcdoc.length);
    // Every file read: the status counts them, and none is a problem.
    const said = await page.$eval('#status', (s) => s.textContent);
    const problems = await page.$$eval('#problems li', (items) => items.length);
    const rows = await page.evaluate(() =>
      document.getElementById('report').contentDocument.querySelectorAll('tbody tr').length);
    console.log(`${count} files: report shown ${Math.min(...times)} ms after the drop (best of five; ` +
                `${times.join(', ')} ms); ${rows} rows, a page of ${(size / 1e6).toFixed(2)} MB; ` +
                `"${said}", ${problems} not reported`);
    console.log(`the best run's steps (ms each): ${steps[times.indexOf(Math.min(...times))]}`);
    if (said !== `${count} files read.` || problems !== 0) process.exitCode = 1;

    // The same files chosen through "Choose files…" (after "Clear all"), three times: each
    // choice takes the place of the last. The browser's handing over of so many paths is timed
    // apart ("given"), from the script's call to the page's change event.
    await page.click('#clear-all');
    await page.waitForFunction(() => document.getElementById('report').hidden);
    const paths = fs.readdirSync(folder).map((name) => path.join(folder, name));
    const input = await page.$('#pick-files');
    const picks = [];
    for (let run = 1; run <= 3; ++run) {
      const start = Date.now();
      await input.uploadFile(...paths);
      await page.waitForFunction((k) => window.classReportShown >= k, { polling: 'raf', timeout: 60000 }, ++shown);
      const phases = await page.evaluate(() => window.classReportPhases);
      picks.push({ total: Date.now() - start,
                   page: phases && phases.shown !== undefined ? Math.round(phases.shown - phases.given) : '-',
                   steps: await stepsSince(start) });
    }
    const pickSaid = await page.$eval('#status', (s) => s.textContent);
    const best = picks.reduce((a, b) => (b.total < a.total ? b : a));
    console.log(`${count} files chosen: report shown ${best.total} ms after the choice, ${best.page} ms of it ` +
                `after the page was given the files (best of three; ${picks.map((p) => p.total).join(', ')} ms); ` +
                `"${pickSaid}"`);
    console.log(`the best choice's steps (ms each): ${best.steps}`);
    if (pickSaid !== `${count} files read.`) process.exitCode = 1;
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e.stack || e.message);
  process.exit(1);
});
