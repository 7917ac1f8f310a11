// The class report page: the teacher drops or picks the pupils' statistics files, the program's
// own report code (class_report.wasm) makes the report, and the page shows it and offers it as
// CSV and as a page to keep. The files are read here and go nowhere else.
//
// Each pick or drop adds to the report, which lists what it holds (files, and folders with the
// files found below them) with a way to remove one or to clear all. Files are read a bounded
// batch at a time, and each only once: its first bytes are kept for the next report.
'use strict';

(function () {
  const status = document.getElementById('status');
  const problemList = document.getElementById('problems');
  const heldList = document.getElementById('held');
  const frame = document.getElementById('report');
  const drop = document.getElementById('drop');
  const buttons = ['download-csv', 'download-html', 'print'].map((id) => document.getElementById(id));
  const clearAll = document.getElementById('clear-all');
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const output = { html: 0, csv: 1, problems: 2 };
  const inFlight = 64; // files asked of the browser at once: all at once, and it refuses some of many

  let module = null;
  let latest = null;   // { html, csv } as bytes
  let held = [];       // the sources the report holds, in the order they were given
  let queue = Promise.resolve(); // reports are made one after another
  // When the last drop or pick came and when each step of its report ended (performance.now()),
  // for the measuring script.
  const phases = (window.classReportPhases = {});
  const mark = (step) => {
    if (step === 'given') for (const k of Object.keys(phases)) delete phases[k];
    phases[step] = performance.now();
  };

  // ---- what the teacher gives: files, folders, or files that cannot be read ----------------
  // A source is { kind: 'file', name, item } or { kind: 'folder', name, items: [item...] },
  // where an item is { name, file } (or { name, error }) and gets its `bytes` once read.

  // `work` on each of `list`, `width` at a time (each started as soon as one ends).
  async function eachAtOnce(list, width, work) {
    let next = 0;
    const lane = async () => {
      while (next < list.length) await work(list[next++]);
    };
    await Promise.all(Array.from({ length: Math.min(width, list.length) }, lane));
  }

  // The files of a dropped folder and of the folders below it, named by their paths, as the
  // terminal command walks a folder. Where the browser gives the folder as a file system handle,
  // the walk goes through it: a File from a handle costs the browser far less than one from an
  // entry (which it makes while the page waits), and a class folder holds thousands.
  async function folderHandleItems(top, name) {
    const found = [];
    const walk = async (dir, path) => {
      try {
        for await (const child of dir.values()) {
          const childPath = `${path}/${child.name}`;
          if (child.kind === 'directory') await walk(child, childPath);
          else found.push({ name: childPath, handle: child });
        }
      } catch (e) {
        found.push({ name: path, error: e.message || String(e) });
      }
    };
    await walk(top, name);
    await eachAtOnce(found, inFlight, async (item) => {
      try {
        item.file = await item.handle.getFile();
        item.sized = true;
        if (module) await readOne(item);
      } catch (e) {
        item.error = e.message || String(e);
      }
      item.handle = null;
    });
    return found;
  }

  function folderItems(entry) {
    const items = [];
    const walk = (dir) => new Promise((resolve) => {
      const reader = dir.createReader();
      const waiting = [];
      const next = () => reader.readEntries((entries) => {
        if (entries.length === 0) {
          Promise.all(waiting).then(resolve);
          return;
        }
        for (const e of entries) {
          const name = e.fullPath.replace(/^\//, '');
          if (e.isDirectory) {
            waiting.push(walk(e));
          } else if (e.isFile) {
            waiting.push(new Promise((done) => e.file(
              (file) => { items.push({ name, file, sized: true }); done(); },
              (error) => { items.push({ name, error: error.message || String(error) }); done(); })));
          }
        }
        next();
      }, (error) => {
        items.push({ name: dir.fullPath.replace(/^\//, ''), error: error.message || String(error) });
        Promise.all(waiting).then(resolve);
      });
      next();
    });
    return walk(entry).then(() => items);
  }

  function dropSources(transfer) {
    const sources = [];
    const items = Array.from(transfer.items || []).filter((item) => item.kind === 'file');
    // The entries must be taken while the drop event runs.
    const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    const handles = items.map((item, i) => (entries[i] && entries[i].isDirectory && item.getAsFileSystemHandle
      ? item.getAsFileSystemHandle().catch(() => null) : null));
    const files = items.map((item) => item.getAsFile());
    for (let i = 0; i < items.length; ++i) {
      const entry = entries[i];
      if (entry && entry.isDirectory) {
        const name = entry.fullPath.replace(/^\//, '');
        const walked = Promise.resolve(handles[i]).then((handle) => (handle && handle.kind === 'directory'
          ? folderHandleItems(handle, name) : folderItems(entry)));
        sources.push(walked.then((found) => ({ kind: 'folder', name, items: found })));
      } else if (files[i]) {
        sources.push(Promise.resolve({ kind: 'file', name: files[i].name, item: { name: files[i].name, file: files[i] } }));
      }
    }
    if (items.length === 0) {
      for (const file of Array.from(transfer.files || []))
        sources.push(Promise.resolve({ kind: 'file', name: file.name, item: { name: file.name, file } }));
    }
    return Promise.all(sources);
  }

  // A picked folder lists every file below it with its path: one folder source, all its files.
  function pickedFolderSources(fileList) {
    const folders = new Map();
    for (const file of Array.from(fileList)) {
      const name = file.webkitRelativePath || file.name;
      const slash = name.indexOf('/');
      const top = slash > 0 ? name.slice(0, slash) : '';
      if (!folders.has(top)) folders.set(top, []);
      folders.get(top).push({ name, file });
    }
    return Array.from(folders, ([name, items]) => ({ kind: 'folder', name, items }));
  }

  // The first bytes of one file, as many as the report needs to know a file.
  // A File from a folder's handle knows its size; one chosen through a file input asks the
  // browser for it, and waits, each time: such a file is read as a stream up to the limit.
  async function readOne(item) {
    const limit = module._qbm_report_read_limit();
    try {
      if (item.sized) {
        // A file small enough is read whole: a slice of it would be one more blob to make.
        const part = item.file.size > limit ? item.file.slice(0, limit) : item.file;
        item.bytes = new Uint8Array(await part.arrayBuffer());
      } else {
        item.bytes = await firstBytes(item.file, limit);
      }
      item.file = null; // read once: the bytes are all the report needs
    } catch (e) {
      item.error = e.message || String(e);
    }
  }

  // The first `limit` bytes of a file (all of a smaller one), read as a stream.
  async function firstBytes(file, limit) {
    const reader = file.stream().getReader();
    const chunks = [];
    let got = 0;
    while (got < limit) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      got += value.length;
    }
    reader.cancel().catch(() => {});
    const bytes = new Uint8Array(Math.min(got, limit));
    let at = 0;
    for (const chunk of chunks) {
      const n = Math.min(chunk.length, bytes.length - at);
      bytes.set(n === chunk.length ? chunk : chunk.subarray(0, n), at);
      at += n;
    }
    return bytes;
  }

  // ---- reading, a batch at a time ------------------------------------------------------------
  // The first bytes of each item not yet read, as many as the report needs to know a file.
  async function readItems(items) {
    const waiting = items.filter((item) => !item.bytes && !item.error);
    let read = 0;
    await eachAtOnce(waiting, inFlight, async (item) => {
      await readOne(item);
      if (++read % 1000 === 0) status.textContent = `Reading\u2026 ${read} of ${waiting.length} files`;
    });
  }

  // ---- to the report code and back ---------------------------------------------------------
  // The buffer the report code reads (its layout is described in report_web.cpp), measured first
  // and then written in one pass straight into the report code's memory. Names are written as
  // UTF-8; one of plain ASCII, as nearly every file name is, is its own length in bytes.
  const ascii = /^[\x00-\x7f]*$/;
  const textSize = (text) => (ascii.test(text) ? text.length : encoder.encode(text).length);

  // [kind, name, body] for each entry: the bytes of a file, the good items of a folder, the
  // reason a file was not read.
  function plan(sources) {
    const entries = [];
    for (const source of sources) {
      if (source.kind === 'folder') {
        const good = [];
        for (const item of source.items) {
          if (item.bytes) good.push(item);
          else entries.push([2, item.name, item.error || 'not read']);
        }
        entries.push([1, source.name, good]);
      } else if (source.item.bytes) {
        entries.push([0, source.name, source.item.bytes]);
      } else {
        entries.push([2, source.name, source.item.error || 'not read']);
      }
    }
    return entries;
  }

  function encodedSize(entries) {
    let size = 0;
    for (const [kind, name, body] of entries) {
      size += 1 + 4 + textSize(name);
      if (kind === 0) size += 4 + body.length;
      else if (kind === 2) size += 4 + textSize(body);
      else {
        size += 4;
        for (const item of body) size += 8 + textSize(item.name) + item.bytes.length;
      }
    }
    return size;
  }

  // Writes the entries into `buffer`, which is exactly their encodedSize().
  function encodeInto(entries, buffer) {
    const view = new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength);
    let at = 0;
    const u32 = (value) => { view.setUint32(at, value, true); at += 4; };
    const bytes = (b) => { u32(b.length); buffer.set(b, at); at += b.length; };
    const text = (t) => {
      const { written } = encoder.encodeInto(t, buffer.subarray(at + 4));
      u32(written);
      at += written;
    };
    for (const [kind, name, body] of entries) {
      buffer[at++] = kind;
      text(name);
      if (kind === 0) bytes(body);
      else if (kind === 2) text(body);
      else {
        u32(body.length);
        for (const item of body) {
          text(item.name);
          bytes(item.bytes);
        }
      }
    }
    if (at !== buffer.length) throw new Error(`the files took ${at} bytes of ${buffer.length}`);
  }

  function take(which) {
    const pointer = module._qbm_report_output(which);
    const size = module._qbm_report_output_size(which);
    return module.HEAPU8.slice(pointer, pointer + size);
  }

  function fileCount() {
    return held.reduce((n, s) => n + (s.kind === 'folder' ? s.items.length : 1), 0);
  }

  // The list of what the report holds, each with its remove button.
  function showHeld() {
    const fragment = document.createDocumentFragment();
    for (const source of held) {
      const item = document.createElement('li');
      const label = document.createElement('span');
      label.textContent = source.kind === 'folder'
        ? `${source.name}/ (${source.items.length} ${source.items.length === 1 ? 'file' : 'files'})`
        : source.name;
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'remove';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', `Remove ${source.name}`);
      remove.addEventListener('click', () => {
        held = held.filter((s) => s !== source);
        schedule();
      });
      item.append(label, ' ', remove);
      fragment.append(item);
    }
    heldList.replaceChildren(fragment);
    heldList.hidden = held.length === 0;
    clearAll.disabled = held.length === 0;
  }

  async function report() {
    showHeld();
    if (held.length === 0) {
      latest = null;
      frame.hidden = true;
      frame.removeAttribute('srcdoc');
      problemList.replaceChildren();
      problemList.hidden = true;
      for (const b of buttons) b.disabled = true;
      status.textContent = 'No files yet.';
      return;
    }
    const sources = held.slice();
    mark('listed');
    await readItems(sources.flatMap((s) => (s.kind === 'folder' ? s.items : [s.item])));
    mark('read');
    if (sources.length !== held.length || sources.some((s, i) => s !== held[i])) return; // changed since
    const entries = plan(sources);
    const size = encodedSize(entries);
    const pointer = module._malloc(Math.max(size, 1));
    if (!pointer) {
      status.textContent = 'The files could not be handed to the report.';
      return;
    }
    let problems = -1;
    try {
      // The memory is taken after the malloc, which may have grown it.
      encodeInto(entries, module.HEAPU8.subarray(pointer, pointer + size));
      problems = module._qbm_report_run(pointer, size);
    } finally {
      module._free(pointer);
    }
    if (problems < 0) {
      status.textContent = 'The files could not be handed to the report.';
      return;
    }
    mark('made');
    latest = { html: take(output.html), csv: take(output.csv) };
    const lines = decoder.decode(take(output.problems)).split('\n').filter((l) => l !== '');
    problemList.replaceChildren(...lines.map((line) => {
      const item = document.createElement('li');
      item.textContent = line;
      return item;
    }));
    problemList.hidden = lines.length === 0;
    const count = fileCount();
    status.textContent = `${count} ${count === 1 ? 'file' : 'files'} read` +
      (lines.length ? `; ${lines.length} not reported (see below).` : '.');
    frame.hidden = false;
    frame.srcdoc = decoder.decode(latest.html);
    for (const b of buttons) b.disabled = false;
  }

  function schedule() {
    if (!module) return; // the report is made once the module is ready
    queue = queue.then(report).catch(failed);
  }

  // New sources join those held; one of the same kind and name as one held takes its place.
  function add(sources) {
    const key = (s) => `${s.kind}\n${s.name}`;
    const at = new Map(held.map((s, i) => [key(s), i]));
    for (const source of sources) {
      const same = at.get(key(source));
      if (same !== undefined) held[same] = source;
      else at.set(key(source), held.push(source) - 1);
    }
    if (!module) showHeld();
    schedule();
  }

  // The report's page is as tall as its content, so the page scrolls as one.
  function fitFrame() {
    const doc = frame.contentDocument;
    if (doc && doc.documentElement) frame.style.height = `${doc.documentElement.scrollHeight + 4}px`;
  }
  frame.addEventListener('load', () => {
    if (frame.hidden) return;
    fitFrame();
    mark('shown');
    window.classReportShown = (window.classReportShown || 0) + 1;
  });
  window.addEventListener('resize', fitFrame);

  function failed(error) {
    status.textContent = `The report could not be made: ${error.message || error}`;
  }

  // ---- the teacher's gestures --------------------------------------------------------------
  for (const type of ['dragenter', 'dragover']) {
    drop.addEventListener(type, (event) => {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
      drop.classList.add('over');
    });
  }
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    mark('given');
    dropSources(event.dataTransfer).then((sources) => {
      mark('walked');
      add(sources);
    }).catch(failed);
  });
  // A file dropped beside the zone is not opened by the browser in place of the page.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  document.getElementById('pick-files').addEventListener('change', (event) => {
    mark('given');
    add(Array.from(event.target.files).map((file) => ({ kind: 'file', name: file.name, item: { name: file.name, file } })));
    event.target.value = '';
  });
  document.getElementById('pick-folder').addEventListener('change', (event) => {
    mark('given');
    add(pickedFolderSources(event.target.files));
    event.target.value = '';
  });
  clearAll.addEventListener('click', () => {
    held = [];
    schedule();
  });

  function save(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  buttons[0].addEventListener('click', () => save(latest.csv, 'class_report.csv', 'text/csv'));
  buttons[1].addEventListener('click', () => save(latest.html, 'class_report.html', 'text/html'));
  buttons[2].addEventListener('click', () => frame.contentWindow.print());

  // Offline after the first visit, as the game is.
  if ('serviceWorker' in navigator && (location.protocol === 'https:' ||
      location.hostname === 'localhost' || location.hostname === '127.0.0.1')) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  window.startClassReport = function () {
    createClassReport().then((ready) => {
      module = ready;
      status.textContent = 'No files yet.';
      window.classReportReady = true;
      if (held.length) schedule();
    }, failed);
  };
})();
