// What a dropped folder costs the browser alone: walks it, gets each file's File and (with
// read=1) reads its bytes, one of several ways, and keeps nothing. The query string says how:
//   v=iterate     the walk through the folder's handle, no File made
//   v=handles     the walk, then every File (w at a time), then every read (w at a time);
//                 batch=N: N Files made, then those N read, and so on
//   v=interleave  the walk, then each of w lanes makes a File and reads it, file after file
//   v=pipe        the walk and the lanes at once: a File is made as soon as the walk finds it
//   v=entries     webkitGetAsEntry(), readEntries() and file() (no handles)
//   v=hybrid      the entries' walk for the names, then getFileHandle(name) and getFile()
//   v=worker      the walk, then the handles posted to `workers` workers, batch at a time, which
//                 make the Files (and read them) there
// how=ab|text|response|stream|reader: how a File is read; combine=N: N Files read as one Blob.
// Each drop ends with window.last = { start, handle, iterated, got, read, end, n, bytes }
// (performance.now() of each step) and window.runs counted up.
'use strict';
const params = new URLSearchParams(location.search);
const variant = params.get('v') || 'handles';
const width = Number(params.get('w') || 64);
const read = params.get('read') === '1';
const how = params.get('how') || 'ab';
const batch = Number(params.get('batch') || 0);
const combine = Number(params.get('combine') || 0);
const workerCount = Number(params.get('workers') || 1);
window.runs = 0;

async function eachAtOnce(list, lanes, work) {
  let next = 0;
  const lane = async () => {
    while (next < list.length) {
      const i = next++;
      await work(list[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(lanes, list.length) }, lane));
}

// The number of bytes of a File, read as `how` says.
async function readFile(f) {
  if (how === 'ab') return (await f.arrayBuffer()).byteLength;
  if (how === 'text') return (await f.text()).length;
  if (how === 'response') return (await new Response(f).arrayBuffer()).byteLength;
  if (how === 'stream') {
    const reader = f.stream().getReader();
    let n = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return n;
      n += value.length;
    }
  }
  if (how === 'reader') {
    return new Promise((resolve, reject) => {
      const r = new FileReader();
      r.onload = () => resolve(r.result.byteLength);
      r.onerror = reject;
      r.readAsArrayBuffer(f);
    });
  }
  throw new Error(`no way to read called ${how}`);
}

async function readAll(files, t) {
  if (combine) {
    const groups = [];
    for (let i = 0; i < files.length; i += combine) groups.push(files.slice(i, i + combine));
    await eachAtOnce(groups, width, async (g) => { const n = (await new Blob(g).arrayBuffer()).byteLength; t.bytes += n; });
  } else {
    await eachAtOnce(files, width, async (f) => { const n = await readFile(f); t.bytes += n; });
  }
}

async function walkHandles(top, found, onFound) {
  for await (const child of top.values()) {
    if (child.kind === 'directory') await walkHandles(child, found, onFound);
    else {
      found.push(child);
      if (onFound) onFound();
    }
  }
  return found;
}

function walkEntries(entry, found) {
  return new Promise((resolve, reject) => {
    const reader = entry.createReader();
    const waiting = [];
    const next = () => reader.readEntries((entries) => {
      if (entries.length === 0) {
        Promise.all(waiting).then(resolve, reject);
        return;
      }
      for (const e of entries) {
        if (e.isDirectory) waiting.push(walkEntries(e, found));
        else found.push(e);
      }
      next();
    }, reject);
    next();
  }).then(() => found);
}

let workers = null;
function workerPool() {
  if (workers) return workers;
  const source = `onmessage = async (e) => {
    const { id, handles, read } = e.data;
    const sizes = await Promise.all(handles.map(async (h) => {
      const f = await h.getFile();
      return read ? (await f.arrayBuffer()).byteLength : 0;
    }));
    postMessage({ id, sizes });
  };`;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  workers = Array.from({ length: workerCount }, () => new Worker(url));
  return workers;
}

async function inWorkers(handles, t) {
  const pool = workerPool();
  const waiting = new Map();
  for (const w of pool) {
    w.onmessage = (e) => {
      waiting.get(e.data.id)(e.data.sizes);
      waiting.delete(e.data.id);
    };
  }
  const size = batch || 256;
  const parts = [];
  for (let i = 0, id = 0; i < handles.length; i += size, ++id) {
    parts.push(new Promise((resolve) => {
      waiting.set(id, resolve);
      pool[id % pool.length].postMessage({ id, handles: handles.slice(i, i + size), read });
    }));
  }
  for (const sizes of await Promise.all(parts)) {
    t.n += sizes.length;
    for (const n of sizes) t.bytes += n;
  }
}

async function onDrop(item, t) {
  if (variant === 'entries' || variant === 'hybrid') {
    const entry = item.webkitGetAsEntry();
    const topHandle = variant === 'hybrid' ? item.getAsFileSystemHandle() : null;
    t.handle = performance.now();
    const entries = await walkEntries(entry, []);
    t.iterated = performance.now();
    if (variant === 'entries') {
      const files = await Promise.all(entries.map((e) => new Promise((resolve, reject) => e.file(resolve, reject))));
      t.got = performance.now();
      t.n = files.length;
      if (read) await readAll(files, t);
    } else {
      // Folders below by their paths, each asked for once.
      const dirs = new Map([['', topHandle]]);
      const dirOf = (path) => {
        if (!dirs.has(path)) {
          const cut = path.lastIndexOf('/');
          dirs.set(path, dirOf(path.slice(0, cut)).then((d) => d.getDirectoryHandle(path.slice(cut + 1))));
        }
        return dirs.get(path);
      };
      await eachAtOnce(entries, width, async (e) => {
        const rel = e.fullPath.slice(entry.fullPath.length);
        const dir = await dirOf(rel.slice(0, rel.lastIndexOf('/')));
        const f = await (await dir.getFileHandle(e.name)).getFile();
        if (read) { const n = await readFile(f); t.bytes += n; }
        ++t.n;
      });
      t.got = performance.now();
    }
    return;
  }
  const top = await item.getAsFileSystemHandle();
  t.handle = performance.now();
  if (variant === 'pipe') {
    const found = [];
    let walking = true;
    let wake = null;
    let head = 0;
    const poke = () => {
      const w = wake;
      wake = null;
      if (w) w();
    };
    const lane = async () => {
      for (;;) {
        if (head < found.length) {
          const f = await found[head++].getFile();
          if (read) { const n = await readFile(f); t.bytes += n; }
          ++t.n;
        } else if (!walking) {
          return;
        } else {
          await new Promise((resolve) => {
            const before = wake;
            wake = () => { if (before) before(); resolve(); };
          });
        }
      }
    };
    const lanes = Array.from({ length: width }, lane);
    await walkHandles(top, found, poke);
    t.iterated = performance.now();
    walking = false;
    poke();
    await Promise.all(lanes);
    t.got = performance.now();
    return;
  }
  const handles = await walkHandles(top, []);
  t.iterated = performance.now();
  if (variant === 'iterate') {
    t.n = handles.length;
    return;
  }
  if (variant === 'worker') {
    await inWorkers(handles, t);
    t.got = performance.now();
    return;
  }
  if (variant === 'interleave') {
    await eachAtOnce(handles, width, async (h) => {
      const f = await h.getFile();
      if (read) { const n = await readFile(f); t.bytes += n; }
      ++t.n;
    });
    t.got = performance.now();
    return;
  }
  if (variant !== 'handles') throw new Error(`no variant called ${variant}`);
  const size = batch || handles.length;
  for (let at = 0; at < handles.length; at += size) {
    const part = handles.slice(at, at + size);
    const files = new Array(part.length);
    await eachAtOnce(part, width, async (h, i) => { files[i] = await h.getFile(); });
    t.n += files.length;
    if (!batch) t.got = performance.now();
    if (read) await readAll(files, t);
  }
  if (read) t.read = performance.now();
  else t.got = performance.now();
}

const zone = document.getElementById('drop');
for (const type of ['dragenter', 'dragover']) {
  zone.addEventListener(type, (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
}
zone.addEventListener('drop', (e) => {
  e.preventDefault();
  const t = { start: performance.now(), n: 0, bytes: 0 };
  onDrop(Array.from(e.dataTransfer.items)[0], t).then(() => {
    t.end = performance.now();
    window.last = t;
    window.runs++;
  }, (error) => {
    window.last = { error: String(error) };
    window.runs++;
  });
});
window.ready = true;
