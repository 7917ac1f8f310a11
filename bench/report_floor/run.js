// The floor under the class report page's figure: what headless Chromium takes to walk a dropped
// folder of statistics files and read them, with no report made.
//   node bench/report_floor/run.js COUNT [QUERY] [RUNS] [CHROMIUM_FLAG...]
// Makes COUNT copies of the golden saved.sta in one folder, drops it RUNS times (five unless
// told) on index.html?QUERY (floor.js says what QUERY may hold) and prints each run's steps and
// the best time from the drop to the end. CHROMIUM_FLAGS are added to the browser's command
// line (to find where the time goes, not for a figure). Needs `npm ci` in tests/web.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const web = path.join(__dirname, '..', '..', 'tests', 'web');
const { launchChromium, loadPuppeteer } = require(path.join(web, 'chromium.js'));
const { serveFolder } = require(path.join(web, 'serve.js'));

const count = Number(process.argv[2] || 10000);
const query = process.argv[3] || 'v=handles&read=1';
const runs = Number(process.argv[4] || 5);
const flags = process.argv.slice(5);

function makeFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qbm-floor-'));
  const golden = fs.readFileSync(path.join(web, '..', 'scripts', 'stats_load_view', 'drive', 'saved.sta'));
  for (let i = 0; i < count; ++i) fs.writeFileSync(path.join(folder, `f${String(i).padStart(5, '0')}.sta`), golden);
  return folder;
}

async function main() {
  const puppeteer = await loadPuppeteer();
  const folder = makeFolder();
  const server = await serveFolder(__dirname);
  const browser = await launchChromium(puppeteer, ['--disable-gpu', '--no-first-run', ...flags]);
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html?${query}`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.ready === true);
    const zone = await page.$('#drop');
    const totals = [];
    for (let run = 1; run <= runs; ++run) {
      const data = { items: [], files: [folder], dragOperationsMask: 1 };
      await zone.dragEnter(data);
      await zone.dragOver(data);
      const start = Date.now();
      await zone.drop(data);
      await page.waitForFunction((k) => window.runs >= k, { polling: 50, timeout: 300000 }, run);
      const total = Date.now() - start;
      const t = await page.evaluate(() => window.last);
      if (t.error) throw new Error(t.error);
      // Each step's time after the one before, those the variant has.
      let last = t.start;
      const steps = ['handle', 'iterated', 'got', 'read'].filter((s) => t[s] !== undefined).map((s) => {
        const took = t[s] - last;
        last = t[s];
        return `${s} ${Math.round(took)}`;
      });
      totals.push(total);
      console.log(`run ${run}: ${total} ms after the drop (${steps.join(', ')}); ${t.n} files, ${t.bytes} bytes`);
      if (t.n !== count) process.exitCode = 1;
    }
    console.log(`${count} files, ${query}${flags.length ? ' ' + flags.join(' ') : ''}: best ${Math.min(...totals)} ms`);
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
