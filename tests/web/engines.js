// The three browser engines behind one small interface, for the browser tests:
//   const { launchEngine } = require('./engines.js');
//   const browser = await launchEngine('chromium' | 'firefox' | 'webkit', { runDir });
//   const tab = await browser.newTab(url);            // a tab of its own, open at the same time
//   await tab.evaluate((a, b) => ..., a, b);         // in the page; the result as JSON
//   await tab.waitFor(() => ..., 'what', timeoutMs);  // until the function is true
//   const picture = await tab.canvas();               // #screen, decoded ({ width, height, rgba })
//   await tab.keys([{ alt: 'f' }, { key: 'KeyS' }, { text: 'a.sta' }, { key: 'Enter' }]);
//   await tab.focus('#screen'); await tab.click('#download'); await tab.uploadFile('#upload-file', f);
//   await tab.follow('a[href="report.html"]');        // a link, until its page has loaded
//   await tab.reload(); await tab.close(); await browser.close();
//   await runChecks(browser, server, async () => { ... });  // closes both, then exits 0 or 1
// Chromium and Firefox ESR run through puppeteer-core (Firefox over WebDriver BiDi), WebKitGTK
// through selenium-webdriver and WebKitWebDriver, under an Xvfb of its own when there is no
// display. `tab.page` (puppeteer) and `browser.driver` (selenium) are there for what only one
// engine can do. Keys are named as KeyboardEvent.code names them ('KeyS', 'Enter', 'F1', ...).
'use strict';
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');
const { launchChromium, loadPuppeteer } = require('./chromium.js');
const { decodePng } = require('./png.js');

const engineNames = ['chromium', 'firefox', 'webkit'];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function pictureOfDataUrl(url) {
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}
const canvasUrl = () => document.getElementById('screen').toDataURL('image/png');

// ---- Chromium and Firefox: puppeteer-core ------------------------------------------------------

class PuppeteerTab {
  constructor(page) { this.page = page; this.errors = []; page.on('pageerror', (e) => this.errors.push(e.message)); }
  async goto(url) { await this.page.goto(url, { waitUntil: 'load' }); }
  async reload() { await this.page.reload({ waitUntil: 'load' }); }
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  // Polled, so that it goes on across a navigation to another page.
  async waitFor(fn, what, timeoutMs = 10000, ...args) {
    const until = Date.now() + timeoutMs;
    while (Date.now() < until) {
      try {
        if (await this.page.evaluate(fn, ...args)) return;
      } catch (e) {
        // A page that is still loading has nothing to ask yet.
      }
      await sleep(50);
    }
    throw new Error(`${what}: not seen within ${timeoutMs} ms`);
  }
  async canvas() { return pictureOfDataUrl(await this.page.evaluate(canvasUrl)); }
  async focus(selector) { await this.page.focus(selector); }
  async click(selector) { await this.page.click(selector); }
  // A click on a link, once the page it leads to has loaded.
  async follow(selector) {
    await Promise.all([this.page.waitForNavigation({ waitUntil: 'load' }), this.page.click(selector)]);
  }
  // Files chosen in the page's file input `selector`, as a user picks them.
  async uploadFile(selector, ...files) { await (await this.page.$(selector)).uploadFile(...files); }
  async keys(steps) {
    const k = this.page.keyboard;
    for (const step of steps) {
      if (step.alt) {
        await k.down('Alt');
        await k.press(step.alt);
        await k.up('Alt');
      } else if (step.key) {
        await k.press(step.key);
      } else if (step.text) {
        await k.type(step.text, { delay: 30 });
      }
      await sleep(step.pause || 150);
    }
  }
  async close() { await this.page.close(); }
}

class PuppeteerBrowser {
  constructor(engine, browser, cleanup) { this.engine = engine; this.browser = browser; this.cleanup = cleanup; }
  async newTab(url, viewport = { width: 1280, height: 1000 }) {
    const tab = new PuppeteerTab(await this.browser.newPage());
    await tab.page.setViewport(viewport);
    if (url) await tab.goto(url);
    return tab;
  }
  async close() {
    try { await this.browser.close(); } finally { this.cleanup(); }
  }
}

async function launchPuppeteer(engine, runDir) {
  const puppeteer = await loadPuppeteer();
  const profile = fs.mkdtempSync(path.join(runDir || os.tmpdir(), `profile-${engine}-`));
  const cleanup = () => fs.rmSync(profile, { recursive: true, force: true });
  if (engine === 'chromium') {
    const browser = await launchChromium(puppeteer, [
      '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`,
      '--autoplay-policy=no-user-gesture-required',
      // Tabs behind the one in front keep their timers, as the tests keep several open at once.
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows']);
    return new PuppeteerBrowser(engine, browser, cleanup);
  }
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: {
      'media.autoplay.default': 0,
      'dom.min_background_timeout_value': 4,
      'dom.timeout.enable_budget_timer_throttling': false,
    },
  });
  return new PuppeteerBrowser(engine, browser, cleanup);
}

// ---- WebKitGTK: selenium-webdriver and WebKitWebDriver ----------------------------------------

// An X display for MiniBrowser: the one there is, or an Xvfb of its own (-displayfd picks a free
// number and says which).
async function xDisplay() {
  if (process.env.DISPLAY) return { display: process.env.DISPLAY, stop() {} };
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  xvfb.stderr.on('data', (d) => { errors += d; });
  const number = await new Promise((resolve, reject) => {
    let said = '';
    xvfb.stdio[3].on('data', (d) => {
      said += d;
      if (said.includes('\n')) resolve(said.trim());
    });
    xvfb.on('error', (e) => reject(new Error(`Xvfb did not start (${e.message}): install the xvfb package`)));
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${errors.trim()}`)));
  });
  return { display: `:${number}`, stop() { xvfb.kill(); } };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

async function waitForPort(port, child, timeoutMs) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended (${child.exitCode})`);
    const open = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => { c.end(); resolve(true); });
      c.on('error', () => resolve(false));
    });
    if (open) return;
    await sleep(100);
  }
  throw new Error(`WebKitWebDriver did not listen on port ${port}`);
}

// The WebDriver key of a KeyboardEvent.code name.
function seleniumKey(Key, code) {
  const named = {
    Enter: Key.ENTER, Escape: Key.ESCAPE, Space: ' ', Backspace: Key.BACK_SPACE, Tab: Key.TAB,
    ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT,
    ArrowRight: Key.ARROW_RIGHT, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN, Home: Key.HOME,
    End: Key.END, Delete: Key.DELETE, Insert: Key.INSERT,
  };
  if (named[code]) return named[code];
  if (/^F([1-9]|1[0-2])$/.test(code)) return Key[code];
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (code.length === 1) return code;
  throw new Error(`no WebDriver key for ${code}`);
}

// A script run with its arguments, awaited when it gives a promise; a throw comes back as one.
function asyncScript(fn) {
  return `const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    Promise.resolve().then(() => (${fn}).apply(null, args))
      .then((value) => done({ value: value === undefined ? null : value }),
            (e) => done({ error: String(e && e.stack || e) }));`;
}

class SeleniumTab {
  constructor(browser, handle) { this.browser = browser; this.handle = handle; this.errors = []; }
  // One command at a time on the driver, in the window of this tab.
  run(what) {
    const b = this.browser;
    const next = b.queue.then(async () => {
      if (b.current !== this.handle) {
        await b.driver.switchTo().window(this.handle);
        b.current = this.handle;
      }
      return what(b.driver);
    });
    b.queue = next.catch(() => {});
    return next;
  }
  goto(url) { return this.run((d) => d.get(url)); }
  reload() { return this.run((d) => d.navigate().refresh()); }
  async evaluate(fn, ...args) {
    const result = await this.run((d) => d.executeAsyncScript(asyncScript(fn), ...args));
    if (result && result.error) throw new Error(`in the page: ${result.error}`);
    return result ? result.value : undefined;
  }
  async waitFor(fn, what, timeoutMs = 10000, ...args) {
    const until = Date.now() + timeoutMs;
    while (Date.now() < until) {
      try {
        if (await this.evaluate(fn, ...args)) return;
      } catch (e) {
        // A page that is still loading has nothing to ask yet.
      }
      await sleep(50);
    }
    throw new Error(`${what}: not seen within ${timeoutMs} ms`);
  }
  async canvas() { return pictureOfDataUrl(await this.evaluate(canvasUrl)); }
  async focus(selector) { await this.evaluate((s) => { document.querySelector(s).focus(); }, selector); }
  // A click on one of the page's own controls. WebDriver's pointer would cross the picture on
  // its way and move the program's mouse pointer, which no user's click on a button does.
  click(selector) { return this.evaluate((s) => { document.querySelector(s).click(); }, selector); }
  // WebDriver's own click on a link returns once the page it leads to has loaded.
  follow(selector) {
    const { By } = this.browser.selenium;
    return this.run(async (d) => (await d.findElement(By.css(selector))).click());
  }
  // WebDriver types a path into a file input; a hidden one is shown for that moment.
  async uploadFile(selector, ...files) {
    const { By } = this.browser.selenium;
    const hidden = await this.evaluate((s) => {
      const input = document.querySelector(s);
      const was = input.hidden;
      input.hidden = false;
      return was;
    }, selector);
    await this.run(async (d) => (await d.findElement(By.css(selector))).sendKeys(files.join('\n')));
    await this.evaluate((s, h) => { document.querySelector(s).hidden = h; }, selector, hidden);
  }
  async keys(steps) {
    const { Key } = this.browser.selenium;
    for (const step of steps) {
      await this.run(async (d) => {
        const actions = d.actions({ async: true });
        if (step.alt) {
          await actions.keyDown(Key.ALT).keyDown(seleniumKey(Key, step.alt))
            .keyUp(seleniumKey(Key, step.alt)).keyUp(Key.ALT).perform();
        } else if (step.key) {
          const key = seleniumKey(Key, step.key);
          await actions.keyDown(key).keyUp(key).perform();
        } else if (step.text) {
          for (const ch of step.text) {
            await d.actions({ async: true }).keyDown(ch).keyUp(ch).perform();
            await sleep(30);
          }
        }
      });
      await sleep(step.pause || 150);
    }
  }
  async close() {
    await this.run(async (d) => {
      await d.close();
      this.browser.current = null;
      // WebDriver needs a window to be in: another tab's, if one is left.
      const left = await d.getAllWindowHandles();
      if (left.length) {
        await d.switchTo().window(left[0]);
        this.browser.current = left[0];
      }
    });
  }
}

class SeleniumBrowser {
  constructor(selenium, driver, stop) {
    this.engine = 'webkit';
    this.selenium = selenium;
    this.driver = driver;
    this.stop = stop;
    this.queue = Promise.resolve();
    this.current = null;
    this.firstUsed = false;
  }
  async newTab(url) {
    let handle;
    const d = this.driver;
    this.queue = this.queue.then(async () => {
      if (!this.firstUsed) {
        // The session's first window is the first tab.
        this.firstUsed = true;
        handle = await d.getWindowHandle();
      } else {
        const made = await d.switchTo().newWindow('tab');
        handle = made && typeof made === 'object' && made.handle ? made.handle : await d.getWindowHandle();
      }
      this.current = handle;
    });
    await this.queue;
    const tab = new SeleniumTab(this, handle);
    if (url) await tab.goto(url);
    return tab;
  }
  async close() {
    try { await this.driver.quit(); } finally { this.stop(); }
  }
}

async function launchWebKit() {
  let selenium;
  try {
    selenium = require('selenium-webdriver');
  } catch (e) {
    console.error(`selenium-webdriver is missing (${e.message.split('\n')[0]}): run \`npm ci\` in tests/web first.`);
    process.exit(1);
  }
  const x = await xDisplay();
  const port = await freePort();
  const driverProgram = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';
  const child = spawn(driverProgram, [`--port=${port}`, '--host=127.0.0.1'],
                      { stdio: 'ignore', env: { ...process.env, DISPLAY: x.display } });
  const stop = () => { child.kill(); x.stop(); };
  try {
    await waitForPort(port, child, 10000);
    const capabilities = {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
        args: ['--automation'],
      },
    };
    const driver = await new selenium.Builder().usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities(capabilities).build();
    await driver.manage().setTimeouts({ script: 60000, pageLoad: 60000 });
    return new SeleniumBrowser(selenium, driver, stop);
  } catch (e) {
    stop();
    throw e;
  }
}

// ---- the one door ------------------------------------------------------------------------------

async function launchEngine(engine, options = {}) {
  if (engine === 'chromium' || engine === 'firefox') return launchPuppeteer(engine, options.runDir);
  if (engine === 'webkit') return launchWebKit();
  throw new Error(`no engine "${engine}" (${engineNames.join(', ')})`);
}

// ---- the end of a test -------------------------------------------------------------------------

// Runs a test's checks and ends the process: with status 1 and "FAILED: " with the reason when
// they throw, else 0. The browser is closed first either way, then the server.
async function runChecks(browser, server, checks) {
  let failed = false;
  try {
    await checks();
  } catch (e) {
    console.error(`FAILED: ${e.message || e.stack || e}`);
    failed = true;
  } finally {
    await browser.close().catch(() => {});
    server.close();
  }
  process.exit(failed ? 1 : 0);
}

module.exports = { engineNames, launchEngine, runChecks, seleniumKey };
