// The web edition's figures: what the first visit fetches (the page, the service worker and
// everything it keeps, the report page's files among them), each fetch counted with its gzip -9
// size (1 KB = 1,000 bytes); the time to the first frame from a local server; and the main
// thread's busy share of an idle tab on the main screen and in a game, and the whole browser's
// CPU on the main screen after a game. Not a test: it prints
// what it measured.
//   node measure.js WEB_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
let puppeteer;
const { launchChromium, loadPuppeteer } = require('./chromium.js');
const { serveFolder } = require('./serve.js');

const webDir = path.resolve(process.argv[2] || 'build/web');
let served = []; // every file the server gave in this run, once a fetch

async function busyShare(page, seconds) {
  const before = await page.metrics();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const after = await page.metrics();
  return (after.TaskDuration - before.TaskDuration) / (after.Timestamp - before.Timestamp);
}

// The CPU time, in seconds, of a process and every process below it (all of the browser's).
function treeCpuSeconds(rootPid) {
  const stats = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const text = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      stats.push({ pid: Number(name), ppid: Number(fields[1]),
                   ticks: Number(fields[11]) + Number(fields[12]) });
    } catch (e) { /* gone meanwhile */ }
  }
  const inTree = new Set([rootPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const s of stats)
      if (!inTree.has(s.pid) && inTree.has(s.ppid)) { inTree.add(s.pid); grew = true; }
  }
  return stats.filter((s) => inTree.has(s.pid)).reduce((t, s) => t + s.ticks, 0) / 100;
}

async function browserShare(browser, seconds) {
  const pid = browser.process().pid;
  const before = treeCpuSeconds(pid);
  const start = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  return (treeCpuSeconds(pid) - before) / ((Date.now() - start) / 1000);
}

async function main() {
  puppeteer = await loadPuppeteer();
  const server = await serveFolder(webDir, (name) => served.push(name));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required'];

  const firstFrames = [];
  let idleMain = 0, idleGame = 0, advancedGame = 0, afterGame = 0, afterGameMain = 0;
  let firstVisit = [];
  for (let run = 0; run < (process.env.QBM_MEASURE_RUNS ? 1 : 5); ++run) {
    served = [];
    const profile = fs.mkdtempSync('/tmp/qbm-measure-');
    const browser = await launchChromium(puppeteer, [...args, `--user-data-dir=${profile}`]);
    const page = await browser.newPage();
    await page.goto(origin);
    await page.waitForFunction(() => window.quaverbustermaxFirstFrameMs !== undefined,
                               { polling: 20, timeout: 20000 });
    firstFrames.push(await page.evaluate(() => window.quaverbustermaxFirstFrameMs));
    if (run === 0) {
      // The first visit: the page, then its worker keeping every file; a key (the sound's
      // worklet); then whatever the browser still fetches by itself.
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
      await page.focus('#screen');
      await page.keyboard.press('KeyX');
      await new Promise((r) => setTimeout(r, 2000));
      firstVisit = served.slice();
      idleMain = await busyShare(page, 20);
      await page.focus('#screen');
      await page.keyboard.down('Alt');
      await page.keyboard.press('p');
      await page.keyboard.up('Alt');
      await new Promise((r) => setTimeout(r, 300));
      await page.keyboard.press('Enter');
      await new Promise((r) => setTimeout(r, 2000));
      idleGame = await busyShare(page, 20);
      // Advanced: the metronome beats and the marker sinks.
      await page.keyboard.press('Escape');
      await new Promise((r) => setTimeout(r, 1000));
      await page.keyboard.down('Alt');
      await page.keyboard.press('l');
      await page.keyboard.up('Alt');
      await new Promise((r) => setTimeout(r, 300));
      await page.keyboard.press('Digit1');
      await new Promise((r) => setTimeout(r, 500));
      await page.keyboard.press('Enter');
      await new Promise((r) => setTimeout(r, 2000));
      advancedGame = await busyShare(page, 20);
      // Back on the main screen after the game, once its sound has gone to sleep: the whole
      // browser, every one of its processes.
      await page.keyboard.press('Escape');
      await new Promise((r) => setTimeout(r, 1000));
      await page.keyboard.press('Escape');
      await new Promise((r) => setTimeout(r, 5000));
      afterGame = await browserShare(browser, 20);
      afterGameMain = await busyShare(page, 10);
    }
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  server.close();

  let gzipTotal = 0;
  const times = new Map();
  for (const name of firstVisit) times.set(name, (times.get(name) || 0) + 1);
  const sizes = [...times.keys()].sort().map((name) => {
    const bytes = fs.readFileSync(path.join(webDir, name));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    gzipTotal += gz * times.get(name);
    return `  ${name}: ${bytes.length} bytes, ${gz} gzip, fetched ${times.get(name)} time(s)`;
  });
  firstFrames.sort((a, b) => a - b);
  const twice = [...times.keys()].filter((n) => times.get(n) > 1);
  console.log('what the first visit fetched:\n' + sizes.join('\n'));
  console.log(`${firstVisit.length} fetches of ${times.size} files` +
              (twice.length ? `; fetched more than once: ${twice.join(', ')}` : '; each file once'));
  console.log(`gzip total of every fetch: ${gzipTotal} bytes (${(gzipTotal / 1000).toFixed(1)} KB)`);
  console.log(`first frame after navigation start: ${firstFrames.map((t) => t.toFixed(0)).join(', ')} ms`);
  console.log(`main thread busy, idle main screen: ${(idleMain * 100).toFixed(2)} % of a core`);
  console.log(`main thread busy, idle game at Beginner: ${(idleGame * 100).toFixed(2)} % of a core`);
  console.log(`main thread busy, game at Advanced (metronome): ${(advancedGame * 100).toFixed(2)} % of a core`);
  console.log(`the whole browser (all its processes), idle main screen after a game: ${(afterGame * 100).toFixed(2)} % of a core`);
  console.log(`main thread busy, idle main screen after a game: ${(afterGameMain * 100).toFixed(2)} % of a core`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
