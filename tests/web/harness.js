// What the browser tests share, whatever the engine (engines.js): the native program's dumps of
// a script, and waiting until a tab's canvas shows one of them pixel for pixel.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { firstDifference } = require('./png.js');
const { decodePng } = require('./png.js');

// The native program's dumps of `script` (lines), run in RUN_DIR/NAME with a drive C that
// `driveSetup(folder)` fills: { 'x.png': decoded picture, 'x.prn': text, drive: folder }.
function nativeDumps(nativeProgram, runDir, name, script, driveSetup, extraArgs = []) {
  const dir = path.join(runDir, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(path.join(dir, 'drive'), { recursive: true });
  if (driveSetup) driveSetup(path.join(dir, 'drive'));
  fs.writeFileSync(path.join(dir, 'script.qbs'), script.join('\n') + '\n');
  try {
    execFileSync(nativeProgram, ['--headless', 'script.qbs', '--drive-c', 'drive', ...extraArgs],
                 { cwd: dir });
  } catch (e) {
    // The status is the program's; the dumps are what is compared.
  }
  const out = { drive: path.join(dir, 'drive') };
  for (const f of fs.readdirSync(dir)) {
    if (f.endsWith('.png')) out[f] = decodePng(fs.readFileSync(path.join(dir, f)));
    if (f.endsWith('.prn')) out[f] = fs.readFileSync(path.join(dir, f), 'utf8');
  }
  return out;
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

// Writes a picture as an uncompressed PNG (for a failed check, to look at).
function encodePng(picture) {
  const zlib = require('zlib');
  const crcTable = [];
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(picture.width, 0);
  ihdr.writeUInt32BE(picture.height, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  const rows = [];
  for (let y = 0; y < picture.height; ++y) {
    rows.push(Buffer.from([0]));
    rows.push(picture.rgba.subarray(y * picture.width * 4, (y + 1) * picture.width * 4));
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
                        chunk('IEND', Buffer.alloc(0))]);
}

// Waits until the tab's canvas (or the part `region` of it) shows `wanted` exactly; fails with
// the last difference, the canvas kept in RUN_DIR/failed-canvas.png.
async function expectCanvas(tab, runDir, wanted, what, timeoutMs = 10000, region = null) {
  const until = Date.now() + timeoutMs;
  let difference = 'nothing shown';
  let shown = null;
  while (Date.now() < until) {
    shown = await tab.canvas();
    difference = region && shown.width >= region.x + region.width &&
                 shown.height >= region.y + region.height
      ? firstDifference(crop(shown, region), wanted)
      : firstDifference(shown, wanted);
    if (!difference) {
      console.log(`ok: ${what}`);
      return;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  const kept = path.join(runDir, 'failed-canvas.png');
  if (shown) fs.writeFileSync(kept, encodePng(shown));
  throw new Error(`${what}: the canvas differs from the native dump (${difference}); it is in ${kept}`);
}

const firstFrame = () => window.quaverbustermax && window.quaverbustermaxFirstFrameMs !== undefined;

module.exports = { nativeDumps, crop, expectCanvas, encodePng, firstFrame };
