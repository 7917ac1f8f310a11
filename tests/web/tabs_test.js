// One drive C across the page's tabs, in one engine:
//   node tabs_test.js WEB_DIR NATIVE_PROGRAM RUN_DIR ENGINE [ROUNDS]
// Two tabs stay open at once and take turns, ROUNDS (20) times: A saves a.sta, B saves b.sta, A
// loads b.sta (no reload: it was saved after A read its drive), a new tab holds both as the two
// tabs wrote them, then B deletes a.sta and A deletes b.sta, each a file only the other tab
// stored. Every screen is compared with the native program's after the same steps. At the end
// a new tab holds neither. Then a Delete whose store is still in flight as its tab closes stays
// deleted; an upload of a name drive C holds (stored by another tab) asks first, and keeps the
// file when the answer is no; and a drive that cannot be read stops the page with its message
// instead of running the program on an empty drive. Needs `npm ci` here.
'use strict';
const fs = require('fs');
const path = require('path');
const { launchEngine, runChecks } = require('./engines.js');
const { serveFolder } = require('./serve.js');
const { nativeDumps, expectCanvas, firstFrame } = require('./harness.js');

const [webDir, nativeProgram, runDir] = process.argv.slice(2, 5).map((a) => a && path.resolve(a));
const engine = process.argv[5];
const rounds = Number(process.argv[6] || 20);
if (!webDir || !nativeProgram || !runDir || !engine) {
  console.error('usage: node tabs_test.js WEB_DIR NATIVE_PROGRAM RUN_DIR ENGINE [ROUNDS]');
  process.exit(2);
}

const dialog = (letter, name) => [{ alt: 'f' }, { key: `Key${letter}` }, { text: name },
                                  { key: 'Enter', pause: 400 }];
const save = (name) => dialog('S', name);
const load = (name) => dialog('L', name);
const remove = (name) => [...dialog('E', name), { key: 'KeyY', pause: 400 }];

// The native steps of the same commands.
const nativeDialog = (letter, name) => ['key alt+f', 'wait 2', `key ${letter}`, 'wait 2',
                                        `type "${name}"`, 'wait 2', 'key enter', 'wait 6'];
const nativeSave = (name) => nativeDialog('s', name);
const nativeLoad = (name) => nativeDialog('l', name);
const nativeRemove = (name) => [...nativeDialog('e', name), 'key y', 'wait 6'];

// The files of a tab's drive C: { name: bytes as a comma list, mtime }.
const driveOf = (tab) => tab.evaluate(() => {
  const fs = window.quaverbustermax.FS;
  const out = {};
  for (const name of fs.readdir('/c')) {
    if (name.startsWith('.')) continue;
    out[name] = { bytes: Array.from(fs.readFile('/c/' + name)).join(','),
                  mtime: fs.stat('/c/' + name).mtime.getTime() };
  }
  return out;
});

async function main() {
  fs.mkdirSync(runDir, { recursive: true });
  // B's turn natively: b.sta saved on a fresh drive, then a.sta (there) deleted.
  const b = nativeDumps(nativeProgram, runDir, 'native-b', ['wait 2', ...nativeSave('b.sta'),
    'screen saved.png', ...nativeRemove('a.sta'), 'screen deleted.png'],
  (drive) => fs.writeFileSync(path.join(drive, 'a.sta'), 'a file to delete'));
  const bBytes = Array.from(fs.readFileSync(path.join(b.drive, 'b.sta'))).join(',');
  // A's turn natively: a.sta saved, b.sta (as B saved it) loaded, then deleted.
  const a = nativeDumps(nativeProgram, runDir, 'native-a', ['wait 2', ...nativeSave('a.sta'),
    'screen saved.png', ...nativeLoad('b.sta'), 'screen loaded.png', ...nativeRemove('b.sta'),
    'screen deleted.png'],
  (drive) => fs.writeFileSync(path.join(drive, 'b.sta'), Buffer.from(bBytes.split(',').map(Number))));
  const aBytes = Array.from(fs.readFileSync(path.join(a.drive, 'a.sta'))).join(',');
  const ended = nativeDumps(nativeProgram, runDir, 'native-end', ['wait 2', 'screen main.png']);

  const server = await serveFolder(webDir);
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchEngine(engine, { runDir });
  const tabs = [];
  const open = async () => {
    const tab = await browser.newTab(origin);
    tabs.push(tab);
    await tab.waitFor(firstFrame, 'the first frame of a new tab', 20000);
    return tab;
  };
  const closeTab = async (tab) => {
    await tab.close();
    tabs.splice(tabs.indexOf(tab), 1);
  };
  const play = async (tab, steps) => {
    await tab.focus('#screen');
    await tab.keys(steps);
  };
  await runChecks(browser, server, async () => {
    const tabA = await open();
    const tabB = await open();
    await expectCanvas(tabA, runDir, ended['main.png'], `${engine}: tab A shows the main screen`);
    await expectCanvas(tabB, runDir, ended['main.png'], `${engine}: tab B shows the main screen`);
    for (let round = 1; round <= rounds; ++round) {
      const started = await tabA.evaluate(() => Date.now());
      const say = (what) => `${engine}, round ${round}: ${what}`;
      await play(tabA, save('a.sta'));
      await expectCanvas(tabA, runDir, a['saved.png'], say('A saved a.sta'));
      await play(tabB, save('b.sta'));
      await expectCanvas(tabB, runDir, b['saved.png'], say('B saved b.sta'));
      await play(tabA, load('b.sta'));
      await expectCanvas(tabA, runDir, a['loaded.png'], say('A loaded b.sta, which B saved'));
      const seenByA = await driveOf(tabA);
      if (!seenByA['b.sta'] || seenByA['b.sta'].bytes !== bBytes)
        throw new Error(say('A\'s drive C does not hold b.sta as B saved it'));

      const tabC = await open();
      const seenByC = await driveOf(tabC);
      for (const [name, bytes] of [['a.sta', aBytes], ['b.sta', bBytes]]) {
        const file = seenByC[name];
        if (!file) throw new Error(say(`a new tab finds no ${name}`));
        if (file.bytes !== bytes) throw new Error(say(`a new tab's ${name} is not the one saved`));
        // This round's file, not one left from an earlier round.
        if (file.mtime < started - 1000) throw new Error(say(`a new tab's ${name} is an old one`));
      }
      console.log(`ok: ${say('a new tab holds a.sta and b.sta as A and B saved them')}`);
      await closeTab(tabC);

      await play(tabB, remove('a.sta'));
      await expectCanvas(tabB, runDir, b['deleted.png'], say('B deleted a.sta, which A saved'));
      await play(tabA, remove('b.sta'));
      await expectCanvas(tabA, runDir, a['deleted.png'], say('A deleted b.sta, which B saved'));
    }
    let tabD = await open();
    const left = Object.keys(await driveOf(tabD)).filter((n) => n === 'a.sta' || n === 'b.sta');
    if (left.length) throw new Error(`${engine}: deleted files came back in a new tab: ${left.join(', ')}`);
    console.log(`ok: ${engine}: after ${rounds} rounds a new tab holds neither a.sta nor b.sta`);

    // A Delete whose store has not finished as its tab closes: the page sends it as it goes.
    for (let i = 1; i <= 3; ++i) {
      const name = `gone${i}.sta`;
      await play(tabD, save(name));
      await tabD.waitFor((n) => window.quaverbustermax.FS.readdir('/c').includes(n), `${name} saved`, 10000, name);
      const stored = await open();
      if (!(await driveOf(stored))[name]) throw new Error(`${engine}: ${name} was not stored`);
      await closeTab(stored);
      // The program's own store of the delete never ends.
      await tabD.evaluate(() => {
        window.quaverbustermax.drive.store = () => new Promise(() => {});
      });
      await play(tabD, remove(name));
      await tabD.waitFor((n) => !window.quaverbustermax.FS.readdir('/c').includes(n),
                         `${name} deleted in the tab`, 10000, name);
      await closeTab(tabD);
      const next = await open();
      if ((await driveOf(next))[name])
        throw new Error(`${engine}: ${name}, deleted as its tab closed, came back`);
      console.log(`ok: ${engine}: a delete in flight as its tab closed stays deleted (${i} of 3)`);
      tabD = next;
    }
    // An upload of a name another tab stored asks before it replaces the file.
    const statisticsFile = path.join(__dirname, '..', 'scripts', 'stats_load_view', 'drive', 'saved.sta');
    const uploaded = Array.from(fs.readFileSync(statisticsFile)).join(',');
    await play(tabD, save('saved.sta'));
    await tabD.waitFor(() => window.quaverbustermax.FS.readdir('/c').includes('saved.sta'),
                       'saved.sta saved', 10000);
    const savedBytes = (await driveOf(tabD))['saved.sta'];
    const uploader = await open();
    for (const answer of [false, true]) {
      await uploader.evaluate((yes) => {
        window.asked = [];
        window.confirm = (question) => { window.asked.push(question); return yes; };
        document.getElementById('status').textContent = '';
      }, answer);
      await uploader.uploadFile('#upload-file', statisticsFile);
      await uploader.waitFor(() => document.getElementById('status').textContent !== '',
                             'the upload\'s answer on the status line', 10000);
      const asked = await uploader.evaluate(() => window.asked);
      if (asked.length !== 1 || !asked[0].includes('saved.sta'))
        throw new Error(`${engine}: an upload over saved.sta asked ${JSON.stringify(asked)}`);
      const after = await open();
      const held = await driveOf(after);
      await closeTab(after);
      const names = Object.keys(held).filter((n) => n.toLowerCase() === 'saved.sta');
      if (names.length !== 1) throw new Error(`${engine}: drive C holds ${names.join(', ')} after an upload`);
      const wanted = answer ? uploaded : savedBytes.bytes;
      if (held[names[0]].bytes !== wanted)
        throw new Error(`${engine}: saved.sta is ${answer ? 'not replaced after a yes' : 'replaced after a no'}`);
      console.log(`ok: ${engine}: an upload of a name drive C holds asks first; ` +
                  `${answer ? 'yes replaces the file' : 'no keeps it'}`);
    }
    await closeTab(uploader);
    for (const tab of tabs) {
      if (tab.errors.length) throw new Error(`${engine}: errors on the page: ${tab.errors.join('; ')}`);
    }

    // A drive that cannot be read (here a database of a later version, which this build cannot
    // open) stops the page with its message: the program does not run on an empty drive.
    // The page's tabs hold the database open, which would hold the new version back: a page of
    // the same site that is not the program's makes it, once they are closed.
    const breaker = await browser.newTab(origin + 'icon.svg');
    tabs.push(breaker);
    for (const tab of [...tabs]) if (tab !== breaker) await closeTab(tab);
    await breaker.evaluate(() => new Promise((resolve, reject) => {
      const request = indexedDB.open('/c', 1000);
      request.onsuccess = () => { request.result.close(); resolve(); };
      request.onerror = () => reject(request.error);
    }));
    const stopped = await browser.newTab(origin);
    tabs.push(stopped);
    await stopped.waitFor(() => document.getElementById('status').textContent.includes('could not be read'),
                          'the message of a drive that cannot be read', 20000);
    await new Promise((r) => setTimeout(r, 1500));
    await stopped.focus('#screen');
    await stopped.keys([{ key: 'Space', pause: 500 }]);
    const state = await stopped.evaluate(() => ({
      frame: window.quaverbustermaxFirstFrameMs !== undefined,
      status: document.getElementById('status').textContent,
    }));
    if (state.frame) throw new Error(`${engine}: the program ran although drive C could not be read`);
    if (!state.status.includes('does not start'))
      throw new Error(`${engine}: after a key the status line says "${state.status}"`);
    console.log(`ok: ${engine}: a drive that cannot be read stops the page with "${state.status}"`);
  });
}

main().catch((e) => {
  console.error(`FAILED: ${e.stack || e.message}`);
  process.exit(1);
});
