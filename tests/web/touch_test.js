// The web edition by touch alone, on a phone's screen:
//   node touch_test.js ENGINE WEB_DIR RUN_DIR     (ENGINE: chromium, firefox or webkit)
// Every press is a tap on the centre of the element's own box (checked to be the topmost
// element there), never element.click(): in Chromium and Firefox real touch events, in
// WebKitGTK (whose WebDriver turns touch into mouse input) pointer input with the touch layout
// asked for (`?touch`). A pupil plays a game to "Game Over !", saves a file typing its name on
// the system keyboard, views it, prints it, deletes it with Y, pages the help to its end and
// quits; the keys shown follow each screen. The system keyboard comes up from the very tap that
// opens a field to type in (a tap on File > Save or Dosshell, Enter on a highlighted Save or
// Delete), as iOS requires, and no tap on another item (View, Print, Quit) brings it up. At 390x844 and 844x390 the layout is measured: every
// control at least 44x44 CSS px, overlapping neither the picture nor another, portrait with the
// picture across the width and nothing below the screen, landscape with a picture 360 px tall
// at least and the controls beside it; the page can be zoomed; the printout never covers the
// keys and its text scrolls within it; the class report's table scrolls sideways within its
// frame. Screenshots of both sizes go to RUN_DIR. Needs `npm ci`
// here; WebKitGTK needs an X display (xvfb-run).
'use strict';
const fs = require('fs');
const path = require('path');
const { launchChromium, loadPuppeteer } = require('./chromium.js');
const { serveFolder } = require('./serve.js');

const [engine, webDir, runDir] = [process.argv[2], ...process.argv.slice(3).map((a) => a && path.resolve(a))];
if (!['chromium', 'firefox', 'webkit'].includes(engine) || !webDir || !runDir) {
  console.error('usage: node touch_test.js chromium|firefox|webkit WEB_DIR RUN_DIR');
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every on-screen key's name, as a headless script writes it.
const keyNames = ['esc', 'enter', 'f1', 'y', 'n', 'up', 'down', 'left', 'right', 'pgup', 'pgdn',
                  'home', 'end', 'space', 'r', 'backspace', 'alt+f', 'alt+h', 'alt+l', 'alt+p'];

// ---- the browsers ---------------------------------------------------------------------------
// One face for the three: run a function in the page, tap a point, type text, take a picture.

class PuppeteerBrowser {
  static async launch(which) {
    const puppeteer = await loadPuppeteer();
    const browser = which === 'firefox'
      ? await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr',
                                 headless: true })
      : await launchChromium(puppeteer, []);
    return new PuppeteerBrowser(browser, which);
  }
  constructor(browser, which) { this.browser = browser; this.which = which; }
  async open(url, width, height) {
    if (this.page) await this.page.close();
    this.page = await this.browser.newPage();
    const viewport = { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    try {
      await this.page.setViewport(viewport);
    } catch (e) {
      // Firefox through WebDriver BiDi emulates the size and the pixel ratio only.
      await this.page.setViewport({ width, height, deviceScaleFactor: 3 });
    }
    await this.page.goto(url);
  }
  evaluate(fn, ...args) { return this.page.evaluate(fn, ...args); }
  tap(x, y) { return this.page.touchscreen.tap(x, y); }
  // Text as a system keyboard gives it: characters with no key behind them.
  async typeText(text) {
    for (const ch of text) {
      await this.page.keyboard.sendCharacter(ch);
      await sleep(40);
    }
  }
  // A word as a keyboard that composes gives it (Android's): input events that are no key,
  // the word shown as typed (`typed`, letter by letter), then replaced by the word it chose.
  // Chromium only (through its input method calls).
  async composeText(typed, chosen) {
    if (this.which !== 'chromium') return false;
    const cdp = await this.page.createCDPSession();
    for (let i = 1; i <= typed.length; ++i) {
      await cdp.send('Input.imeSetComposition', { text: typed.slice(0, i), selectionStart: i, selectionEnd: i });
      await sleep(40);
    }
    await cdp.send('Input.insertText', { text: chosen });
    // A key without a code, as Android sends for its letters: it types nothing by itself.
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Unidentified', code: '', windowsVirtualKeyCode: 229 });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Unidentified', code: '', windowsVirtualKeyCode: 229 });
    await cdp.detach();
    return true;
  }
  async uploadFiles(selector, files) { await (await this.page.$(selector)).uploadFile(...files); }
  screenshot(file) { return this.page.screenshot({ path: file }); }
  close() { return this.browser.close(); }
}

class WebKitBrowser {
  static async launch() {
    const { Builder, Capabilities } = await import('selenium-webdriver');
    const { DriverService } = await import('selenium-webdriver/remote/index.js');
    const capabilities = new Capabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
        args: ['--automation'],
      },
    });
    const service = new DriverService.Builder('/usr/bin/WebKitWebDriver').setLoopback(true).build();
    const url = await service.start();
    const driver = await new Builder().usingServer(url).withCapabilities(capabilities).build();
    return new WebKitBrowser(driver, service);
  }
  constructor(driver, service) { this.driver = driver; this.service = service; }
  async open(url, width, height) {
    // The window is sized so that its page is the phone's size.
    this.framed = false;
    await this.driver.switchTo().defaultContent();
    await this.driver.manage().window().setRect({ width, height });
    url += (url.includes('?') ? '&' : '?') + 'touch';
    await this.driver.get(url);
    for (let i = 0; i < 3; ++i) {
      const inner = await this.evaluate(() => [innerWidth, innerHeight]);
      if (inner[0] === width && inner[1] === height) break;
      const outer = await this.driver.manage().window().getRect();
      await this.driver.manage().window().setRect({ width: outer.width + width - inner[0],
                                                   height: outer.height + height - inner[1] });
      await sleep(300);
    }
    const inner = await this.evaluate(() => [innerWidth, innerHeight]);
    if (inner[0] === width && inner[1] === height) return;
    // MiniBrowser's window is wider than a phone at the least: the page is shown in a frame of
    // the phone's size then, at the top left of the window, and looked at there.
    if (inner[0] < width || inner[1] < height)
      throw new Error(`WebKitGTK's page is ${inner[0]}x${inner[1]}, smaller than ${width}x${height}`);
    const page = new URL(url);
    await this.driver.get(`${page.origin}/phone.html?width=${width}&height=${height}` +
                          `&page=${encodeURIComponent(page.pathname.slice(1) + page.search)}`);
    const { By } = await import('selenium-webdriver');
    await this.driver.switchTo().frame(await this.driver.findElement(By.id('phone')));
    this.framed = true;
    console.log(`note: WebKitGTK's window is ${inner[0]}x${inner[1]} at the least: the page is shown ` +
                `in a frame of ${width}x${height}`);
  }
  evaluate(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments)`, ...args);
  }
  async tap(x, y) {
    await this.driver.actions({ async: true })
      .move({ x: Math.round(x), y: Math.round(y), origin: 'viewport' }).press().release().perform();
  }
  async typeText(text) {
    await this.driver.actions({ async: true }).sendKeys(text).perform();
  }
  composeText() { return false; }
  async uploadFiles(selector, files) {
    const { By } = await import('selenium-webdriver');
    await this.driver.findElement(By.css(selector)).sendKeys(files.join('\n'));
  }
  async screenshot(file) {
    if (!this.framed) {
      fs.writeFileSync(file, await this.driver.takeScreenshot(), 'base64');
      return;
    }
    const { By } = await import('selenium-webdriver');
    await this.driver.switchTo().defaultContent();
    const frame = await this.driver.findElement(By.id('phone'));
    fs.writeFileSync(file, await frame.takeScreenshot(), 'base64');
    await this.driver.switchTo().frame(frame);
  }
  async close() {
    await this.driver.quit();
    await this.service.kill();
  }
}

// ---- looking at the page --------------------------------------------------------------------

async function waitFor(browser, fn, what, timeoutMs = 10000, ...args) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    last = await browser.evaluate(fn, ...args);
    if (last) return last;
    await sleep(60);
  }
  if (browser.screenshot) await browser.screenshot(path.join(runDir, 'failed.png')).catch(() => {});
  throw new Error(`${what}: not seen within ${timeoutMs} ms (${JSON.stringify(last)}); ` +
                  `the page is in ${path.join(runDir, 'failed.png')}`);
}

function waitForScreen(browser, screen, what) {
  return waitFor(browser, (s) => document.getElementById('touch-keys').dataset.screen === s,
                 `${what} (the keys of screen "${screen}")`, 10000, screen);
}

// Taps the centre of the element's own box, which must be the topmost element there.
async function tapElement(browser, selector) {
  const r = await browser.evaluate((sel) => {
    const found = [...document.querySelectorAll(sel)].filter((e) => e.getClientRects().length);
    if (found.length !== 1) return { error: `${found.length} shown` };
    const box = found[0].getBoundingClientRect();
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    const top = document.elementFromPoint(x, y);
    if (!found[0].contains(top)) return { error: `covered by ${top && (top.id || top.tagName)}` };
    return { x, y };
  }, selector);
  if (r.error) throw new Error(`${selector}: ${r.error}`);
  await browser.tap(r.x, r.y);
  await sleep(120);
  await stepShot(selector);
}

// TOUCH_TEST_STEPS=1: a screenshot after every tap, for whoever follows a failure.
let steps = 0;
async function stepShot(what) {
  if (!process.env.TOUCH_TEST_STEPS) return;
  await sleep(300);
  const name = `step-${String(++steps).padStart(3, '0')}-${what.replace(/[^a-z0-9+]+/gi, '_')}.png`;
  await browser.screenshot(path.join(runDir, name));
}

const key = (name) => tapElement(browser, `#touch-keys button[data-key="${name}"]`);

// Taps the picture at driver position (x, y) of 640x200: a text cell is 8x8 there.
async function tapPicture(browser, x, y) {
  const p = await browser.evaluate((px, py) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left + r.width * px / 640, y: r.top + r.height * py / 200 };
  }, x, y);
  await browser.tap(p.x, p.y);
  await sleep(150);
  await stepShot(`picture-${x}-${y}`);
}
const tapCell = (row, column) => tapPicture(browser, column * 8 + 4, row * 8 + 4);

// A digest of what the canvas shows.
function canvasDigest(browser) {
  return browser.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 2166136261;
    for (let i = 0; i < d.length; i += 4) h = Math.imul(h ^ (d[i] * 7 + d[i + 1] * 3 + d[i + 2]), 16777619);
    return `${c.width}x${c.height}:${h >>> 0}`;
  });
}

async function driveFiles(browser) {
  return browser.evaluate(() => window.quaverbustermax.FS.readdir('/c')
    .filter((n) => !n.startsWith('.')).map((n) => n.toLowerCase()));
}

// The keys a screen shows, by name.
function shownKeys(browser) {
  return browser.evaluate(() => [...document.querySelectorAll('#touch-keys button')]
    .filter((b) => b.getClientRects().length).map((b) => b.dataset.key || b.id));
}

async function expectKeys(browser, wanted, what) {
  const shown = (await shownKeys(browser)).sort();
  const sorted = [...wanted].sort();
  if (JSON.stringify(shown) !== JSON.stringify(sorted))
    throw new Error(`${what}: the keys shown are ${shown.join(' ')}, not ${sorted.join(' ')}`);
  console.log(`ok: ${what}: ${wanted.join(' ')}`);
}

// ---- the layout -----------------------------------------------------------------------------

// Every control shown (the game's keys, the bar's, the printout's): none under 44x44, none over
// the picture or another control, all on the screen; landscape: the picture 360 px tall or more,
// the controls to its right; portrait: the picture across the width, the controls below it.
async function checkLayout(browser, what) {
  const problems = await browser.evaluate(() => {
    const out = [];
    const picture = document.getElementById('screen').getBoundingClientRect();
    const name = (e) => e.dataset.key || e.id || e.tagName.toLowerCase();
    const controls = [...document.querySelectorAll('button, select, a, input:not([hidden]):not(#text-entry)')]
      .filter((e) => e.getClientRects().length && !e.closest('#printout'));
    const meets = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
                            a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const portrait = innerHeight > innerWidth;
    if (portrait && Math.abs(picture.width - innerWidth) > 1)
      out.push(`the picture is ${picture.width} px wide in ${innerWidth}`);
    if (!portrait && picture.height < 360) out.push(`the picture is ${picture.height} px tall`);
    if (document.scrollingElement.scrollHeight > innerHeight + 1 ||
        document.scrollingElement.scrollWidth > innerWidth + 1)
      out.push('the page scrolls');
    controls.forEach((c, i) => {
      const r = c.getBoundingClientRect();
      if (r.width < 44 || r.height < 44) out.push(`${name(c)} is ${r.width}x${r.height}`);
      if (meets(r, picture)) out.push(`${name(c)} overlaps the picture`);
      if (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
        out.push(`${name(c)} is off the screen`);
      if (!portrait && r.left < picture.right - 0.5) out.push(`${name(c)} is not beside the picture`);
      for (const d of controls.slice(i + 1))
        if (meets(r, d.getBoundingClientRect())) out.push(`${name(c)} overlaps ${name(d)}`);
    });
    return out;
  });
  if (problems.length) throw new Error(`${what}: ${problems.join('; ')}`);
  console.log(`ok: ${what}: every control 44x44 or more, beside the picture, on the screen`);
}

async function checkZoom(browser) {
  const content = await browser.evaluate(() => document.querySelector('meta[name="viewport"]').content);
  const scale = /maximum-scale\s*=\s*([\d.]+)/.exec(content);
  if (/user-scalable\s*=\s*(no|0)/.test(content) || (scale && Number(scale[1]) < 5))
    throw new Error(`the page cannot be zoomed: viewport "${content}"`);
  const manipulation = await browser.evaluate(() => [...document.querySelectorAll('#touch-keys button')]
    .every((b) => getComputedStyle(b).touchAction === 'manipulation'));
  if (!manipulation) throw new Error('a key lacks touch-action: manipulation');
  console.log('ok: the page can be zoomed, and quick taps on the keys never zoom it');
}

// Every key a button with its script name and a name to read aloud.
async function checkKeyNames(browser) {
  const problems = await browser.evaluate((names) => {
    const out = [];
    for (const b of document.querySelectorAll('#touch-keys [data-key]')) {
      if (b.tagName !== 'BUTTON') out.push(`${b.dataset.key} is no button`);
      if (!names.includes(b.dataset.key)) out.push(`"${b.dataset.key}" is no key name`);
      const label = b.getAttribute('aria-label') || b.textContent.trim();
      if (!/^[A-Z][A-Za-z ,()]+$/.test(label)) out.push(`${b.dataset.key} reads "${label}"`);
    }
    const have = new Set([...document.querySelectorAll('#touch-keys [data-key]')].map((b) => b.dataset.key));
    for (const n of names) if (!have.has(n)) out.push(`no key ${n}`);
    return out;
  }, keyNames);
  if (problems.length) throw new Error(`the keys: ${problems.join('; ')}`);
  console.log('ok: every key is a button with its script name and a name to read aloud');
}

// ---- the journey ----------------------------------------------------------------------------

const menuKeys = ['alt+f', 'alt+h', 'alt+l', 'alt+p', 'f1', 'left', 'up', 'down', 'right', 'enter', 'esc'];
// Rows of the File menu's items, and a column inside them.
const fileItem = { load: 2, save: 3, print: 4, dosshell: 5, view: 6, delete: 7, quit: 9 };
// How long the page waits for the program to open a name's field after a tap said to lead there.
const nameWaitMs = 1500;
const itemColumn = 8;

// Waits until the canvas has changed from `before` and then stayed the same for a moment.
async function canvasSettles(before, what) {
  const until = Date.now() + 10000;
  let last = before, same = 0;
  while (Date.now() < until) {
    await sleep(80);
    const now = await canvasDigest(browser);
    same = now === last ? same + 1 : 0;
    last = now;
    if (now !== before && same >= 3) return now;
  }
  throw new Error(`${what}: the picture did not change`);
}

// iOS brings up the system keyboard only where the page focuses its field within the user's
// tap, in a touchend or click handler. The test notes, in listeners of its own that run after
// the page's in the same dispatch, which element has the focus as each tap ends, and what the
// keys showed then (the program opens a name's field only after the tap); and, for each time
// the field gains the focus, the event being dispatched then (none for a focus given from the
// program's run or a timer, where iOS leaves its keyboard down).
function noteTapEnds(browser) {
  return browser.evaluate(() => {
    window.tapEnds = [];
    window.fieldFocusGains = [];
    const field = document.getElementById('text-entry');
    const focus = field.focus;
    field.focus = function (...args) {
      const had = document.activeElement === field;
      const result = focus.apply(this, args);
      if (!had && document.activeElement === field)
        window.fieldFocusGains.push(window.event ? window.event.type : 'no event');
      return result;
    };
    for (const type of ['touchend', 'click']) {
      window.addEventListener(type, () => window.tapEnds.push({
        type, focused: document.activeElement && document.activeElement.id,
        screen: document.getElementById('touch-keys').dataset.screen,
      }));
    }
  });
}

// A tap, and whether the system keyboard came up as the tap itself ended (`wanted`). The keys
// shown at that moment are logged: where the program has not opened the field yet, the page
// decided from what the web host told it beforehand.
async function tapEndsWithKeyboard(tap, wanted, what) {
  await browser.evaluate(() => { window.tapEnds = []; window.fieldFocusGains = []; });
  await tap();
  const ends = await browser.evaluate(() => window.tapEnds);
  const gains = await browser.evaluate(() => window.fieldFocusGains);
  if (wanted && !['touchend', 'click'].includes(gains[0]))
    throw new Error(`${what}: the field gained the focus ${gains.length ? `first at "${gains[0]}"` : 'never'}, ` +
                    'not within the tap\'s touchend or click');
  if (!ends.length) throw new Error(`${what}: the tap sent neither touchend nor click`);
  const wrong = ends.filter((e) => (e.focused === 'text-entry') !== wanted);
  if (wrong.length)
    throw new Error(`${what}: at the tap's ${wrong.map((e) => `${e.type} the focus was on "${e.focused}"`).join(', ')}` +
                    (wanted ? ', not on the field' : ''));
  console.log(`ok: ${what}: the keyboard ${wanted ? `comes up in the tap's ${gains[0]}, and is up` : 'stays down'} ` +
              `at its ${ends.map((e) => `${e.type} (the keys of "${e.screen}" shown)`).join(', ')}`);
}

async function fileCommand(item, leadsToName = false) {
  const before = await canvasDigest(browser);
  await key('alt+f');
  await canvasSettles(before, 'the File menu opens');
  await tapEndsWithKeyboard(() => tapCell(fileItem[item], itemColumn), leadsToName,
                            `a tap on File > ${item[0].toUpperCase() + item.slice(1)}`);
}

// Types a name where the program asks for one: the system keyboard is up (the field has the
// focus, from the tap that opened it) and stays up while the name's keys are tapped; Enter ends
// it. With `dismissed`, the system keyboard has been put away first, and the Keyboard key
// brings it up again.
async function typeName(name, what, dismissed = false) {
  await waitForScreen(browser, 'name', what);
  await expectKeys(browser, ['show-keyboard', 'backspace', 'enter', 'esc'], `${what}: a name is typed`);
  if (dismissed) {
    await browser.evaluate(() => document.getElementById('text-entry').blur());
    await tapEndsWithKeyboard(() => tapElement(browser, '#show-keyboard'), true, `${what}: the Keyboard key`);
  }
  await waitFor(browser, () => document.activeElement === document.getElementById('text-entry'),
                `${what}: the system keyboard is up`);
  // The name's first word as a composing keyboard gives it, where the browser can: "tuch" as
  // typed, "touch" as chosen.
  if (name.startsWith('touch') && await browser.composeText('tuch', 'touch')) name = name.slice(5);
  await browser.typeText(name + 'x');
  await key('backspace');
  const focused = await browser.evaluate(() => document.activeElement.id);
  if (focused !== 'text-entry') throw new Error(`${what}: the keyboard went away at a key (${focused})`);
  await key('enter');
  await waitFor(browser, () => document.activeElement !== document.getElementById('text-entry'),
                `${what}: the keyboard goes away after Enter`);
}

let browser;

// What kind of pointer pressed, press by press.
function notePointers(browser) {
  return browser.evaluate(() => {
    window.pointersSeen = [];
    document.addEventListener('pointerdown', (e) => window.pointersSeen.push(e.pointerType), true);
  });
}

async function checkPointers(browser) {
  const seen = await browser.evaluate(() => window.pointersSeen);
  const wanted = engine === 'webkit' ? 'mouse' : 'touch';
  const other = seen.filter((t) => t !== wanted);
  if (seen.length < 50 || other.length)
    throw new Error(`the presses were ${seen.length}, ${other.length} of them not by ${wanted}`);
  console.log(`ok: all ${seen.length} presses came as pointer type "${wanted}"`);
}

async function journey(url) {
  await browser.open(url, 390, 844);
  await waitFor(browser, () => window.quaverbustermaxFirstFrameMs !== undefined && !!window.quaverbustermax,
                'the first frame', 20000);
  await notePointers(browser);
  await noteTapEnds(browser);
  await sleep(800);
  // Firefox has no touch screen to emulate: its first touch shows the keys.
  if (engine === 'firefox') await tapCell(12, 40);
  await waitFor(browser, () => document.body.classList.contains('touch'), 'the touch layout');
  await checkKeyNames(browser);
  await checkZoom(browser);
  await waitForScreen(browser, 'menus', 'the main screen');
  await expectKeys(browser, menuKeys, 'the main screen');
  await checkLayout(browser, 'portrait, the main screen');
  await browser.screenshot(path.join(runDir, `${engine}-portrait-main.png`));

  // A game, played to its end: the gun a step to the right, shots until the last gun is gone.
  let before = await canvasDigest(browser);
  await key('alt+p');
  await canvasSettles(before, 'the Play menu opens');
  await key('enter');
  await waitForScreen(browser, 'game', 'a game');
  await expectKeys(browser, ['left', 'right', 'space', 'r', 'esc'], 'a game');
  await checkLayout(browser, 'portrait, a game');
  await browser.screenshot(path.join(runDir, `${engine}-portrait-game.png`));
  await key('right');
  for (let shot = 0; shot < 40; ++shot) {
    if (await browser.evaluate(() => document.getElementById('touch-keys').dataset.screen === 'any-key')) break;
    await key('space');
    await sleep(250);
  }
  await waitForScreen(browser, 'any-key', '"Game Over !"');
  await expectKeys(browser, ['space'], '"Game Over !" waits for any key');
  await browser.screenshot(path.join(runDir, `${engine}-portrait-game-over.png`));
  await tapCell(12, 40); // a tap on the picture is that key
  await waitForScreen(browser, 'menus', 'a tap on "Game Over !" leads back to the main screen');
  console.log('ok: a game played to "Game Over !", and a tap on the picture ends it');

  // Save, by the system keyboard, which the tap on Save itself brings up.
  await fileCommand('save', true);
  await typeName('touch.sta', 'Save');
  await waitForScreen(browser, 'menus', 'Save is done');
  await waitFor(browser, () => window.quaverbustermax.FS.readdir('/c').some((n) => n.toLowerCase() === 'touch.sta'),
                'touch.sta on drive C');
  console.log('ok: Save typed its name on the system keyboard and stored touch.sta');

  // Save again, chosen with the arrow and Enter: Enter's tap brings up the keyboard, and Esc
  // closes the field and puts the keyboard away.
  let menu = await canvasDigest(browser);
  await key('alt+f');
  menu = await canvasSettles(menu, 'the File menu opens');
  await key('down');
  await canvasSettles(menu, 'the File menu\'s bar moves to Save');
  await tapEndsWithKeyboard(() => key('enter'), true, 'Enter on a highlighted Save');
  await waitForScreen(browser, 'name', 'Enter on Save opens the name\'s field');
  await sleep(nameWaitMs + 300);
  if ((await browser.evaluate(() => document.activeElement.id)) !== 'text-entry')
    throw new Error('the keyboard went away while the name\'s field is open');
  await key('esc');
  await waitForScreen(browser, 'menus', 'Esc closes the name\'s field');
  await waitFor(browser, () => document.activeElement !== document.getElementById('text-entry'),
                'the keyboard goes away after Esc');
  console.log('ok: the keyboard from Enter\'s tap stays up while the name\'s field is open, and Esc puts it away');

  // Dosshell's command line is typed too: its tap brings up the keyboard, and EXIT leads back.
  await fileCommand('dosshell', true);
  await waitForScreen(browser, 'name', 'the command interpreter\'s line');
  await browser.typeText('exit');
  await key('enter');
  await waitForScreen(browser, 'menus', 'EXIT leads back from Dosshell');
  await waitFor(browser, () => document.activeElement !== document.getElementById('text-entry'),
                'the keyboard goes away after EXIT');
  console.log('ok: Dosshell\'s tap brings up the keyboard for its command line, and EXIT leads back');

  // A tap the page was told leads into a name's field, which the program then does not open
  // (as a refused command would): the keyboard comes up, and goes away again by itself.
  await browser.evaluate(() => window.quaverbustermax.page.nameLeads({ cells: [[12, 0, 79]], keys: [] }));
  await tapEndsWithKeyboard(() => tapCell(12, 40), true, 'a tap said to lead into a name\'s field');
  await waitFor(browser, () => document.activeElement !== document.getElementById('text-entry'),
                'the keyboard goes away where no name\'s field opens', nameWaitMs + 3000);
  await browser.evaluate(() => window.quaverbustermax.page.nameLeads({ cells: [], keys: [] }));
  console.log('ok: where the program opens no name\'s field after all, the keyboard goes away again');

  // View: any key (a tap on the picture) ends it.
  await fileCommand('view');
  await waitForScreen(browser, 'any-key', 'View');
  const viewed = await canvasDigest(browser);
  await tapCell(12, 40);
  await waitForScreen(browser, 'menus', 'a tap ends View');
  if ((await canvasDigest(browser)) === viewed) throw new Error('View still shows after the tap');
  console.log('ok: View shows, and a tap on the picture ends it');

  // Print: the printout lies over the picture, never over the keys, its text within it.
  await fileCommand('print');
  await waitFor(browser, () => !document.getElementById('printout').hidden &&
                               document.getElementById('printout-text').textContent.includes('Game Statistics'),
                'the printout');
  await waitForScreen(browser, 'any-key', 'the printout waits for a key');
  const panel = await browser.evaluate(() => {
    const p = document.getElementById('printout').getBoundingClientRect();
    const text = document.getElementById('printout-text');
    const t = text.getBoundingClientRect();
    const style = getComputedStyle(text);
    const covered = [...document.querySelectorAll('#touch-keys button, #bar button, #bar select, #bar a')]
      .filter((b) => b.getClientRects().length).filter((b) => {
        const r = b.getBoundingClientRect();
        return r.left < p.right && p.left < r.right && r.top < p.bottom && p.top < r.bottom;
      }).map((b) => b.dataset.key || b.id);
    const fits = text.scrollWidth <= text.clientWidth + 1 && text.scrollHeight <= text.clientHeight + 1;
    const scrolls = ['auto', 'scroll'].includes(style.overflowX) && ['auto', 'scroll'].includes(style.overflowY);
    const inside = t.left >= p.left - 1 && t.right <= p.right + 1 && t.bottom <= p.bottom + 1;
    return { covered, fits, scrolls, inside, p: [p.width, p.height], text: [text.scrollWidth, text.clientWidth] };
  });
  if (panel.covered.length) throw new Error(`the printout covers ${panel.covered.join(' ')}`);
  if (!panel.inside || !(panel.fits || panel.scrolls))
    throw new Error(`the printout's text neither fits nor scrolls in the panel (${JSON.stringify(panel)})`);
  await checkLayout(browser, 'portrait, the printout shown');
  await browser.screenshot(path.join(runDir, `${engine}-portrait-printout.png`));
  console.log(`ok: the printout (${panel.p.join('x')}) covers no key, its text ` +
              `(${panel.text[0]} px wide in ${panel.text[1]}) ${panel.fits ? 'fits' : 'scrolls'} within it`);
  await tapElement(browser, '#close-printout');
  await key('space'); // the Continue key
  await waitForScreen(browser, 'menus', 'Continue ends the printout');

  // Delete, chosen with the arrow and Enter, answered with Y; the system keyboard, put away,
  // comes up again from the Keyboard key.
  menu = await canvasDigest(browser);
  await key('alt+f');
  menu = await canvasSettles(menu, 'the File menu opens');
  for (let i = 0; i < fileItem.delete - fileItem.load; ++i) {
    await key('down');
    menu = await canvasSettles(menu, 'the File menu\'s bar moves down');
  }
  await tapEndsWithKeyboard(() => key('enter'), true, 'Enter on a highlighted Delete');
  await typeName('touch.sta', 'Delete', true);
  await waitForScreen(browser, 'yes-no', 'Delete asks');
  await expectKeys(browser, ['y', 'n'], '"Are You Sure !!? (Y/N)..."');
  await browser.screenshot(path.join(runDir, `${engine}-portrait-yes-no.png`));
  await key('y');
  await waitForScreen(browser, 'menus', 'Y answers');
  await waitFor(browser, () => !window.quaverbustermax.FS.readdir('/c').some((n) => n.toLowerCase() === 'touch.sta'),
                'touch.sta deleted');
  console.log('ok: Delete asked, and Y deleted touch.sta');

  // The help, paged to its end.
  await key('f1');
  await waitForScreen(browser, 'help', 'the help viewer');
  await expectKeys(browser, ['pgup', 'pgdn', 'home', 'end', 'up', 'down', 'esc'], 'the help viewer');
  await checkLayout(browser, 'portrait, the help viewer');
  await browser.screenshot(path.join(runDir, `${engine}-portrait-help.png`));
  await sleep(500);
  const first = await canvasDigest(browser);
  let pages = 0;
  for (let last = first; pages < 40; ++pages) {
    await key('pgdn');
    let now = last;
    for (let i = 0; i < 10 && now === last; ++i) {
      await sleep(100);
      now = await canvasDigest(browser);
    }
    if (now === last) break;
    last = now;
  }
  if (pages < 2 || pages >= 40) throw new Error(`the help paged ${pages} times`);
  await key('home');
  let home = await canvasSettles(await canvasDigest(browser), 'Home').catch(() => null);
  home = home || await canvasDigest(browser);
  if (home !== first) throw new Error('Home does not lead back to the first page');
  await key('end');
  const end = await canvasSettles(home, 'End');
  await key('pgdn');
  await sleep(600);
  if ((await canvasDigest(browser)) !== end) throw new Error('End does not lead to the last page');
  console.log(`ok: the help paged ${pages} times to its end; Home and End lead there too`);
  await key('esc');
  await waitForScreen(browser, 'menus', 'Esc leaves the help');

  // Quit: the exit screen, which a tap ends (the program starts again).
  await fileCommand('quit');
  await waitForScreen(browser, 'ended', 'the exit screen');
  await expectKeys(browser, ['space'], 'the exit screen waits for any key');
  await browser.screenshot(path.join(runDir, `${engine}-portrait-exit.png`));
  const exitScreen = await canvasDigest(browser);
  await tapCell(12, 40);
  await waitForScreen(browser, 'menus', 'a tap on the exit screen starts the program again');
  let again = exitScreen;
  for (let i = 0; i < 30 && again === exitScreen; ++i) {
    await sleep(100);
    again = await canvasDigest(browser);
  }
  if (again === exitScreen) throw new Error('the exit screen stays after the tap');
  console.log('ok: Quit ends on the exit screen, and a tap starts the program again');
  await checkPointers(browser);
}

// Landscape: the main screen, a game and the printout.
async function landscape(url) {
  await browser.open(url, 844, 390);
  await waitFor(browser, () => window.quaverbustermaxFirstFrameMs !== undefined && !!window.quaverbustermax,
                'the first frame', 20000);
  await sleep(800);
  if (engine === 'firefox') await tapCell(12, 40);
  await waitFor(browser, () => document.body.classList.contains('touch'), 'the touch layout');
  await waitForScreen(browser, 'menus', 'landscape: the main screen');
  await checkLayout(browser, 'landscape, the main screen');
  await browser.screenshot(path.join(runDir, `${engine}-landscape-main.png`));
  await key('f1');
  await waitForScreen(browser, 'help', 'landscape: the help viewer');
  await checkLayout(browser, 'landscape, the help viewer');
  await key('esc');
  await waitForScreen(browser, 'menus', 'landscape: Esc leaves the help');
  const before = await canvasDigest(browser);
  await key('alt+p');
  await canvasSettles(before, 'landscape: the Play menu opens');
  await key('enter');
  await waitForScreen(browser, 'game', 'landscape: a game');
  await checkLayout(browser, 'landscape, a game');
  await browser.screenshot(path.join(runDir, `${engine}-landscape-game.png`));
  await key('esc');
  await waitForScreen(browser, 'menus', 'landscape: Esc leaves the game');
}

// The class report on a phone: its table scrolls sideways within the report's frame, every
// column reachable, and the page itself stays the phone's width.
async function reportPage(url) {
  await browser.open(url.replace('index.html', 'report.html'), 390, 844);
  await waitFor(browser, () => window.classReportReady === true, 'the report module', 20000);
  const scripts = path.join(__dirname, '..', 'scripts');
  await browser.uploadFiles('#pick-files', [path.join(scripts, 'stats_load_view', 'drive', 'saved.sta'),
                                            path.join(scripts, 'game_win', 'expected', 'drive', 'autosave.sta')]);
  await waitFor(browser, () => {
    const f = document.getElementById('report');
    return !f.hidden && f.contentDocument && !!f.contentDocument.querySelector('table th');
  }, 'the report of two files');
  await sleep(500);
  await browser.screenshot(path.join(runDir, `${engine}-portrait-report.png`));
  const m = await browser.evaluate(() => {
    const frame = document.getElementById('report');
    const doc = frame.contentDocument;
    const table = doc.querySelector('table');
    const style = doc.defaultView.getComputedStyle(table);
    const heads = [...table.querySelectorAll('th')];
    table.scrollLeft = table.scrollWidth;
    const t = table.getBoundingClientRect();
    const last = heads[heads.length - 1].getBoundingClientRect();
    const f = frame.getBoundingClientRect();
    return {
      overflow: style.overflowX, scrollWidth: table.scrollWidth, clientWidth: table.clientWidth,
      scrolled: table.scrollLeft, lastRight: last.right, tableRight: t.right, tableWidth: t.width,
      frameWidth: f.width, page: document.scrollingElement.scrollWidth, inner: innerWidth,
      frameDoc: doc.scrollingElement.scrollWidth, frameInner: doc.scrollingElement.clientWidth,
      lastHead: heads[heads.length - 1].textContent,
    };
  });
  await sleep(300);
  await browser.screenshot(path.join(runDir, `${engine}-portrait-report-scrolled.png`));
  const problems = [];
  if (m.page > m.inner + 1) problems.push(`the page is ${m.page} px wide in ${m.inner}`);
  if (m.frameDoc > m.frameInner + 1) problems.push(`the report is ${m.frameDoc} px wide in its frame's ${m.frameInner}`);
  if (m.scrollWidth > m.clientWidth + 1 && !['auto', 'scroll'].includes(m.overflow))
    problems.push(`the table is ${m.scrollWidth} px wide and does not scroll`);
  if (m.lastRight > m.tableRight + 1) problems.push(`"${m.lastHead}" cannot be scrolled to`);
  if (problems.length) throw new Error(`the report on a phone: ${problems.join('; ')} (${JSON.stringify(m)})`);
  console.log(`ok: the report's table (${m.scrollWidth} px in ${m.clientWidth}) scrolls sideways within ` +
              `its frame to its last column, "${m.lastHead}"`);
}

async function main() {
  fs.rmSync(runDir, { recursive: true, force: true });
  fs.mkdirSync(runDir, { recursive: true });
  const server = await serveFolder(webDir);
  // phone.html?width=W&height=H&page=P: the page P in a frame of W x H CSS px (for a browser
  // whose window cannot be as narrow as a phone).
  const [serveFile] = server.listeners('request');
  server.removeAllListeners('request');
  server.on('request', (req, res) => {
    const asked = new URL(req.url, 'http://localhost');
    if (asked.pathname !== '/phone.html') return serveFile(req, res);
    const [w, h] = ['width', 'height'].map((k) => Number(asked.searchParams.get(k)) || 0);
    const page = (asked.searchParams.get('page') || '').replace(/["<>&]/g, '');
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(`<!DOCTYPE html><html><body style="margin:0"><iframe id="phone" src="${page}" ` +
            `style="display:block;border:0;width:${w}px;height:${h}px"></iframe></body></html>`);
  });
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  browser = engine === 'webkit' ? await WebKitBrowser.launch() : await PuppeteerBrowser.launch(engine);
  try {
    await journey(url);
    await landscape(url);
    await reportPage(url);
  } finally {
    await browser.close().catch(() => {});
    server.close();
  }
  console.log(`touch test (${engine}): all passed; screenshots in ${runDir}`);
}

main().catch((e) => {
  console.error(`FAILED (${engine}): ${e.message}`);
  process.exit(1);
});
