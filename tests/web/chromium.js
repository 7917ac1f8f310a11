// Starts the machine's Chromium headless for the browser tests, as CI and a developer's machine
// have it: the program from CHROMIUM, or Debian's or Ubuntu's name for it. Its sandbox needs user
// namespaces, which root does not get and many containers and CI machines do not allow; there
// the browser runs without it (it loads only the page the test serves itself).
'use strict';
const fs = require('fs');

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const p of ['/usr/bin/chromium', '/usr/bin/chromium-browser']) if (fs.existsSync(p)) return p;
  throw new Error('no Chromium found (install the chromium package, or set CHROMIUM to its path)');
}

async function launchChromium(puppeteer, args) {
  const executablePath = chromiumPath();
  const root = process.getuid && process.getuid() === 0;
  const launch = (extra) => puppeteer.launch({ executablePath, headless: true, args: [...args, ...extra] });
  if (root) return launch(['--no-sandbox']);
  try {
    return await launch([]);
  } catch (e) {
    console.log(`note: Chromium did not start with its sandbox (${e.message.split('\n')[0]}); ` +
                'running it without');
    return launch(['--no-sandbox']);
  }
}

// puppeteer-core is an ES module: import() loads it on every Node.js the tests run on (Debian's
// 18 cannot require() one).
async function loadPuppeteer() {
  try {
    return (await import('puppeteer-core')).default;
  } catch (e) {
    console.error(`puppeteer-core is missing (${e.message.split('\n')[0]}): run \`npm ci\` in tests/web first.`);
    process.exit(1);
  }
}

module.exports = { chromiumPath, launchChromium, loadPuppeteer };
