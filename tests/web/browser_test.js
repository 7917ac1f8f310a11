// The web edition in one browser engine (Chromium unless ENGINE says firefox or webkit):
//   node browser_test.js WEB_DIR NATIVE_PROGRAM RUN_DIR [ENGINE]
// Serves WEB_DIR from a local server and checks, against the native program's dumps where it
// can: the page loads; the canvas shows the main screen pixel for pixel as the native `screen`
// dump does; a bell reaches Web Audio; Alt+H opens the menu; a save lands in drive C and
// survives a reload; a game starts, the reload keeps its shots in autosave.sta, and that file
// loads; a printout shows in the panel as the native printer's file has it; a store the browser
// refuses makes the save fail on screen; on a touch screen a tap is a click and the game's keys
// are buttons; an uploaded statistics file loads, views and downloads again; F1 shows the help
// file; Quit ends on the exit screen and a key starts the program again; the page starts
// offline once its service worker has its files, which fetched no file the page had loaded
// already. Prints the time to the first frame. The tablet, the browser's own download and
// offline mode are checked in Chromium (elsewhere Download is checked up to the file it hands
// the browser). Needs `npm ci` here.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { launchEngine, runChecks } = require('./engines.js');
const { serveFolder } = require('./serve.js');
const { decodePng } = require('./png.js');
const harness = require('./harness.js');

const [webDir, nativeProgram, runDir] = process.argv.slice(2, 5).map((a) => a && path.resolve(a));
const engine = process.argv[5] || 'chromium';
if (!webDir || !nativeProgram || !runDir) {
  console.error('usage: node browser_test.js WEB_DIR NATIVE_PROGRAM RUN_DIR [ENGINE]');
  process.exit(2);
}

// The native program's dumps of a script: { name: decoded picture }.
function nativeDumps(name, script, driveSetup, extraArgs = []) {
  const dir = path.join(runDir, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, 'drive'), { recursive: true });
  if (driveSetup) driveSetup(path.join(dir, 'drive'));
  fs.writeFileSync(path.join(dir, 'script.qbs'), script);
  try {
    execFileSync(nativeProgram, ['--headless', 'script.qbs', '--drive-c', 'drive', ...extraArgs],
                 { cwd: dir });
  } catch (e) {
    // The status is the program's; the dumps are what is compared.
  }
  const out = {};
  for (const f of fs.readdirSync(dir)) {
    if (f.endsWith('.png')) out[f] = decodePng(fs.readFileSync(path.join(dir, f)));
    if (f.endsWith('.prn')) out[f] = fs.readFileSync(path.join(dir, f), 'utf8');
  }
  return out;
}

async function pageCanvas(puppeteerPage) {
  const url = await puppeteerPage.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// The part `r` ({ x, y, width, height }) of a picture.
function crop(picture, r) {
  const rgba = Buffer.alloc(r.width * r.height * 4);
  for (let y = 0; y < r.height; ++y) {
    const from = ((r.y + y) * picture.width + r.x) * 4;
    picture.rgba.copy(rgba, y * r.width * 4, from, from + r.width * 4);
  }
  return { width: r.width, height: r.height, rgba };
}

// Waits until the canvas (or the part `region` of it) shows `wanted` exactly (harness.js).
const expectCanvas = (page, wanted, what, timeoutMs = 10000, region = null) =>
  harness.expectCanvas(page, runDir, wanted, what, timeoutMs, region);

const waitFor = (page, fn, what, timeoutMs = 10000) => page.waitFor(fn, what, timeoutMs);
const typeKeys = (page, steps) => page.keys(steps);

async function main() {
  fs.mkdirSync(runDir, { recursive: true });
  const saveSteps = [{ alt: 'f' }, { key: 'KeyS' }, { text: 'webtest.sta' }, { key: 'Enter', pause: 400 }];
  const native = nativeDumps('native', [
    'wait 2', 'screen main.png',
    'key alt+h', 'wait 4', 'screen menu.png',
    'key esc', 'wait 4',
    'key alt+f', 'wait 2', 'key s', 'wait 2', 'type "webtest.sta"', 'wait 2', 'key enter', 'wait 6',
    'screen saved.png', '',
  ].join('\n'));
  // A save whose file cannot be closed shows the message of a file that went wrong; natively
  // the same message stands in the same place after a Load of a file that is no statistics.
  const refused = nativeDumps('native-refused', [
    'wait 2', 'key alt+f', 'wait 2', 'key l', 'wait 2', 'type "bad.sta"', 'wait 2',
    'key enter', 'wait 6', 'screen refused.png', '',
  ].join('\n'), (drive) => fs.writeFileSync(path.join(drive, 'bad.sta'), 'no statistics'));

  // The statistics printed: the printer's file natively, the printout panel in the page.
  const printed = nativeDumps('native-print', [
    'wait 2', 'key alt+f', 'wait 2', 'key r', 'wait 4', 'key space', 'wait 4', '',
  ].join('\n'), null, ['--printer', 'print.prn']);

  const statisticsFile = path.join(__dirname, '..', 'scripts', 'stats_load_view', 'drive', 'saved.sta');
  const viewed = nativeDumps('native-view', [
    'wait 2', 'key alt+f', 'wait 2', 'key l', 'wait 2', 'type "saved.sta"', 'wait 2', 'key enter',
    'wait 4', 'key alt+f', 'wait 2', 'key v', 'wait 4', 'screen view.png', '',
  ].join('\n'), (drive) => fs.copyFileSync(statisticsFile, path.join(drive, 'saved.sta')));
  const helped = nativeDumps('native-help', ['wait 2', 'key f1', 'wait 6', 'screen help.png', ''].join('\n'));
  const quit = nativeDumps('native-quit', ['wait 2', 'key esc', 'wait 6', 'screen exit.png', ''].join('\n'));
  // A tablet: a tap on the File title, then the on-screen Esc button.
  const tapped = nativeDumps('native-tap', [
    'wait 2', 'click 0 4', 'wait 4', 'screen menu.png', 'key esc', 'wait 4', 'screen closed.png', '',
  ].join('\n'));

  // Every file the server gives, in order: the first visit fetches each once.
  const served = [];
  const server = await serveFolder(webDir, (name) => served.push(name));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchEngine(engine, { runDir });
  const tabs = [];
  await runChecks(browser, server, async () => {
    const page = await browser.newTab();
    tabs.push(page);
    await page.goto(origin);
    await waitFor(page, () => window.quaverbustermaxFirstFrameMs !== undefined, 'the first frame');
    const firstFrame = await page.evaluate(() => window.quaverbustermaxFirstFrameMs);
    console.log(`ok: the page loads; first frame after ${firstFrame.toFixed(0)} ms`);

    // The first visit fetches each file once: the offline worker, which starts with the first
    // frame, keeps what the page loaded from the browser's cache and fetches only the rest.
    const worker = await page.evaluate(() => 'serviceWorker' in navigator &&
                                             navigator.serviceWorker.ready.then(() => true));
    if (!worker) throw new Error('the page has no service worker');
    await waitFor(page, () => navigator.serviceWorker.controller !== null, 'the worker in charge of the page');
    const times = {};
    for (const name of served) times[name] = (times[name] || 0) + 1;
    const again = Object.keys(times).filter((name) => times[name] > 1);
    // In WebKitGTK under WebKitWebDriver the worker finds none of them in the HTTP cache (Safari
    // itself was not tried): there it is said, not failed.
    if (again.length && engine === 'webkit') {
      console.log(`note: without an HTTP cache the worker fetched again ${again.join(', ')}`);
    } else if (again.length) {
      throw new Error(`the first visit fetched ${again.join(', ')} more than once`);
    }
    for (const name of ['index.html', 'quaverbustermax.wasm', 'report.html', 'class_report.wasm']) {
      if (!times[name]) throw new Error(`the first visit did not fetch ${name}`);
    }
    if (!again.length) console.log(`ok: the first visit fetched each of its ${Object.keys(times).length} files once`);

    await expectCanvas(page, native['main.png'], 'the main screen equals the native dump');
    // A key the main screen does not know rings the bell: its samples go to Web Audio.
    await page.evaluate(() => {
      const shown = window.quaverbustermax.page;
      const play = shown.play;
      window.speakerSamples = 0;
      shown.play = (...args) => { window.speakerSamples += args[0].length; play(...args); };
    });
    await page.focus('#screen');
    await typeKeys(page, [{ key: 'KeyX', pause: 800 }]);
    const samples = await page.evaluate(() => window.speakerSamples);
    if (samples < 48000 / 20) throw new Error(`the bell gave Web Audio ${samples} samples`);
    console.log(`ok: the bell reaches Web Audio (${samples} samples)`);
    // A few seconds of silence put the sound to sleep; the next bell wakes it, whole. (Headless
    // Firefox here has no sound device: its AudioContext never runs, and there is no sleep to
    // see.)
    const ranAtAll = await page.evaluate(() => window.quaverbustermax.page.audioState() === 'running');
    if (ranAtAll) {
      await waitFor(page, () => window.quaverbustermax.page.audioState() === 'suspended',
                    'the sound asleep after a silence', 8000);
      await page.evaluate(() => { window.speakerSamples = 0; });
      await typeKeys(page, [{ key: 'KeyX', pause: 800 }]);
      const woken = await page.evaluate(() => ({
        samples: window.speakerSamples, state: window.quaverbustermax.page.audioState() }));
      if (woken.state !== 'running' || woken.samples < 48000 / 20)
        throw new Error(`after its sleep the bell gave ${woken.samples} samples, the sound ${woken.state}`);
      console.log(`ok: the sound sleeps after a silence and the next bell wakes it (${woken.samples} samples)`);
    } else {
      console.log(`note: ${engine}'s AudioContext never ran here (no sound device): its sleep is not seen`);
    }
    await expectCanvas(page, native['main.png'], 'the main screen is unchanged by the bell');
    await typeKeys(page, [{ alt: 'h', pause: 400 }]);
    await expectCanvas(page, native['menu.png'], 'Alt+H opens the menu as natively');
    await typeKeys(page, [{ key: 'Escape', pause: 400 }]);

    await typeKeys(page, saveSteps);
    await expectCanvas(page, native['saved.png'], 'the save ends as natively');
    const saved = await page.evaluate(() =>
      Array.from(window.quaverbustermax.FS.readFile('/c/webtest.sta')));
    if (saved.length !== 236) throw new Error(`the saved file has ${saved.length} bytes, not 236`);

    // A game starts: mode 13h on the canvas. Three shots, and back to the main screen; the
    // results are not saved.
    await typeKeys(page, [{ alt: 'p' }, { key: 'Enter', pause: 600 }]);
    await waitFor(page, () => document.getElementById('screen').width === 320, 'the game screen');
    console.log('ok: a game starts (the canvas shows mode 13h, 320x200)');
    await typeKeys(page, [{ key: 'Space', pause: 700 }, { key: 'Space', pause: 700 },
                          { key: 'Space', pause: 700 }, { key: 'Escape', pause: 600 }]);
    await expectCanvas(page, native['main.png'], 'the game left for the main screen');
    if (await page.evaluate(() => window.quaverbustermax.FS.readdir('/c').includes('autosave.sta')))
      throw new Error('autosave.sta is there before the program ended');

    // The save survives a reload, and the reload (an end of the program) kept the game's
    // results in autosave.sta.
    await page.reload();
    await waitFor(page, () => window.quaverbustermax && window.quaverbustermaxFirstFrameMs !== undefined,
                  'the first frame after the reload');
    const readDrive = (name) => page.evaluate((file) => {
      const fs = window.quaverbustermax.FS;
      return fs.readdir('/c').includes(file) ? Array.from(fs.readFile('/c/' + file)) : null;
    }, name);
    const after = await readDrive('webtest.sta');
    if (!after) throw new Error('the saved file is gone after a reload');
    if (after.join(',') !== saved.join(',')) throw new Error('the saved file changed over the reload');
    console.log('ok: the save survives a reload');
    const autosave = await readDrive('autosave.sta');
    if (!autosave) throw new Error('the reload left no autosave.sta in drive C');
    if (autosave.length !== 236 || autosave[0] !== 0x09 || autosave[1] !== 0x03)
      throw new Error(`autosave.sta is no statistics file (${autosave.length} bytes)`);
    // Shots of the eight hand positions: file offset 104 + 18k, little-endian.
    let shots = 0;
    for (let k = 0; k < 8; ++k) shots += autosave[104 + 18 * k] | autosave[105 + 18 * k] << 8;
    if (shots !== 3) throw new Error(`autosave.sta holds ${shots} shots, not the game's 3`);
    console.log('ok: the reload kept the game\'s 3 shots in autosave.sta');

    // A printout: the panel shows what the native printer's file holds, once the printer has
    // had nothing for two seconds (the machine's end of a printout).
    await page.focus('#screen');
    await typeKeys(page, [{ alt: 'f' }, { key: 'KeyR', pause: 400 }, { key: 'Space', pause: 400 }]);
    await waitFor(page, () => !document.getElementById('printout').hidden, 'the printout panel');
    const panel = await page.evaluate(() => document.getElementById('printout-text').textContent);
    if (!printed['print.prn']) throw new Error('the native run printed nothing');
    if (panel !== printed['print.prn'])
      throw new Error(`the printout panel differs from the native printer's file:\n${panel}`);
    console.log('ok: the printout panel shows what the native printer printed');
    await page.click('#close-printout');

    // The autosave loads (after the printout, which shows the fresh statistics of a new run).
    await expectCanvas(page, native['main.png'], 'the main screen after the printout');
    await page.focus('#screen');
    await typeKeys(page, [{ alt: 'f' }, { key: 'KeyL' }, { text: 'autosave.sta' }, { key: 'Enter', pause: 600 }]);
    // A file that loads leaves the main screen as it was (natively too); one that does not
    // shows its message.
    await expectCanvas(page, native['main.png'], 'autosave.sta loads after the reload');

    // A store that IndexedDB refuses is a failed save, as a full disk is.
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('The quota is used up.', 'QuotaExceededError');
      };
    });
    await expectCanvas(page, native['main.png'], 'the main screen again after the reload');
    await page.focus('#screen');
    await typeKeys(page, [{ alt: 'f' }, { key: 'KeyS' }, { text: 'refused.sta' }, { key: 'Enter', pause: 600 }]);
    // The dialog's message line (text row 6, columns 20-66) is that of a file gone wrong.
    const messageLine = { x: 20 * 9, y: 6 * 16, width: 47 * 9, height: 16 };
    await expectCanvas(page, crop(refused['refused.png'], messageLine),
                       'a refused store makes the save fail on screen', 10000, messageLine);
    await page.reload();
    await waitFor(page, () => window.quaverbustermax && window.quaverbustermaxFirstFrameMs !== undefined,
                  'the first frame after the second reload');
    if (await page.evaluate(() => window.quaverbustermax.FS.readdir('/c').includes('refused.sta')))
      throw new Error('the refused save is on drive C after a reload');
    console.log('ok: the refused save is not on drive C after a reload');

    // On a touch screen the game's keys are buttons, and a tap is a click.
    // (Chromium: its touch emulation.)
    if (engine === 'chromium') {
      const tablet = await browser.newTab(null, { width: 1024, height: 768, hasTouch: true, isMobile: true });
      tabs.push(tablet);
      await tablet.goto(origin);
      await waitFor(tablet, () => window.quaverbustermaxFirstFrameMs !== undefined, 'the tablet\'s first frame');
      await expectCanvas(tablet, native['main.png'], 'the main screen on a tablet');
      const r = await tablet.evaluate(() => {
        const b = document.getElementById('screen').getBoundingClientRect();
        return { x: b.left, y: b.top, w: b.width, h: b.height };
      });
      // The middle of text cell (0, 4): driver position (36, 4).
      await tablet.page.touchscreen.tap(r.x + r.w * 36.5 / 640, r.y + r.h * 4.5 / 200);
      await expectCanvas(tablet, tapped['menu.png'], 'a tap on File opens the menu as a click does');
      const esc = await tablet.page.$('#touch-keys button[data-key="esc"]');
      if (!(await esc.isVisible())) throw new Error('the on-screen keys do not show on a touch screen');
      await esc.tap();
      await expectCanvas(tablet, tapped['closed.png'], 'the on-screen Esc closes the menu');
      await tablet.close();
    }

    // A teacher's statistics file uploaded into drive C loads and views as natively.
    await page.uploadFile('#upload-file', statisticsFile);
    await waitFor(page, () => document.getElementById('status').textContent.includes('is on drive C'),
                  'the upload stored');
    await page.focus('#screen');
    await typeKeys(page, [{ alt: 'f' }, { key: 'KeyL' }, { text: 'saved.sta' }, { key: 'Enter', pause: 400 },
                          { alt: 'f' }, { key: 'KeyV', pause: 600 }]);
    await expectCanvas(page, viewed['view.png'], 'an uploaded file loads and views as natively');
    await typeKeys(page, [{ key: 'Space', pause: 400 }]);

    // And it downloads again as the same bytes (the teacher's copy): in Chromium the browser's
    // own download, elsewhere the file the page hands the browser.
    await page.focus('#files');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    await page.evaluate(() => {
      const files = document.getElementById('files');
      files.value = 'SAVED.STA';
      files.dispatchEvent(new Event('change'));
    });
    let downloadedBytes;
    if (engine === 'chromium') {
      const downloads = fs.mkdtempSync(path.join(runDir, 'downloads-'));
      const cdp = await page.page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await page.click('#download');
      const downloaded = path.join(downloads, 'SAVED.STA');
      for (let i = 0; i < 100 && !fs.existsSync(downloaded); ++i) await new Promise((r) => setTimeout(r, 100));
      if (!fs.existsSync(downloaded)) throw new Error('Download gave no file');
      downloadedBytes = fs.readFileSync(downloaded);
    } else {
      await page.evaluate(() => {
        window.handedOver = null;
        HTMLAnchorElement.prototype.click = function () {
          const link = this;
          fetch(link.href).then((r) => r.arrayBuffer()).then((b) => {
            window.handedOver = { name: link.download, bytes: Array.from(new Uint8Array(b)) };
          });
        };
      });
      await page.click('#download');
      await waitFor(page, () => window.handedOver !== null, 'the file Download hands the browser');
      const handed = await page.evaluate(() => window.handedOver);
      if (handed.name !== 'SAVED.STA') throw new Error(`Download names the file "${handed.name}"`);
      downloadedBytes = Buffer.from(handed.bytes);
    }
    if (!downloadedBytes.equals(fs.readFileSync(statisticsFile)))
      throw new Error('the downloaded file differs from the uploaded one');
    console.log('ok: a statistics file downloads as the same bytes');
    await page.focus('#screen');

    // F1 opens the help viewer on the help file the page fetched beside the program.
    await typeKeys(page, [{ key: 'F1', pause: 600 }]);
    await expectCanvas(page, helped['help.png'], 'F1 shows the help file as natively');
    await typeKeys(page, [{ key: 'Escape', pause: 600 }]);
    await expectCanvas(page, native['main.png'], 'Esc leaves the help for the main screen');

    // Quit ends the program on its exit screen, as natively; a key then starts it again.
    await page.focus('#screen');
    await typeKeys(page, [{ key: 'Escape', pause: 400 }]);
    // Its title blinks and its cursor blinks: the phase depends on the moment the program
    // ended. Rows 3-20 hold its text.
    const exitText = { x: 0, y: 3 * 16, width: 720, height: 18 * 16 };
    await expectCanvas(page, crop(quit['exit.png'], exitText),
                       'Esc on the main screen ends on the exit screen', 10000, exitText);
    const said = await page.evaluate(() => document.getElementById('status').textContent);
    if (!said.includes('The program has ended')) throw new Error(`the status line says "${said}"`);
    await typeKeys(page, [{ key: 'Space', pause: 400 }]);
    await expectCanvas(page, native['main.png'], 'a key starts the program again');

    // Offline: once the service worker has kept the files, the page starts without a network.
    if (engine === 'chromium') {
      const offline = await browser.browser.newPage();
      offline.on('pageerror', (e) => page.errors.push(e.message));
      await offline.goto(origin, { waitUntil: 'load' });
      await offline.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await offline.setOfflineMode(true);
      await offline.reload({ waitUntil: 'load' });
      await offline.waitForFunction(() => window.quaverbustermaxFirstFrameMs !== undefined,
                                    { timeout: 10000, polling: 50 });
      await expectCanvas({ canvas: () => pageCanvas(offline) }, native['main.png'],
                         'the page starts offline from the worker\'s cache');
      await offline.close();
    }

    const errors = tabs.flatMap((t) => t.errors);
    if (errors.length) throw new Error(`errors on the page: ${errors.join('; ')}`);
  });
}

main().catch((e) => {
  console.error(`FAILED: ${e.stack || e.message}`);
  process.exit(1);
});
