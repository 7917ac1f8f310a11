// The class report page: the teacher drops or picks the pupils' statistics files, the program's
// own report code (class_report.wasm) makes the report, and the page shows it and offers it as
// CSV and as a page to keep. The files are read here and go nowhere else.
'use strict';

(function () {
  const status = document.getElementById('status');
  const problemList = document.getElementById('problems');
  const frame = document.getElementById('report');
  const drop = document.getElementById('drop');
  const buttons = ['download-csv', 'download-html', 'print'].map((id) => document.getElementById(id));
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const output = { html: 0, csv: 1, problems: 2 };

  let module = null;
  let pending = null; // sources dropped before the module was ready
  let latest = null;  // { html, csv } as bytes

  // ---- what the teacher gives: files, folders, or files that cannot be read ----------------
  // A source is { kind: 'file', name, file } or { kind: 'folder', name, files: [{ name, file }] }.

  // Entries of a dropped folder: its own files (not those of folders inside it), as the terminal
  // command takes a folder.
  function folderFiles(entry) {
    return new Promise((resolve) => {
      const reader = entry.createReader();
      const files = [];
      const next = () => reader.readEntries((entries) => {
        if (entries.length === 0) {
          Promise.all(files).then(resolve);
          return;
        }
        for (const e of entries) {
          if (e.isFile) {
            files.push(new Promise((done) =>
              e.file((file) => done({ name: e.fullPath.replace(/^\//, ''), file }),
                     (error) => done({ name: e.fullPath.replace(/^\//, ''), error }))));
          }
        }
        next();
      }, () => Promise.all(files).then(resolve));
      next();
    });
  }

  function dropSources(transfer) {
    const sources = [];
    const items = Array.from(transfer.items || []).filter((item) => item.kind === 'file');
    // The entries must be taken while the drop event runs.
    const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    const files = items.map((item) => item.getAsFile());
    for (let i = 0; i < items.length; ++i) {
      const entry = entries[i];
      if (entry && entry.isDirectory) {
        sources.push(folderFiles(entry).then((found) =>
          ({ kind: 'folder', name: entry.fullPath.replace(/^\//, ''), files: found })));
      } else if (files[i]) {
        sources.push(Promise.resolve({ kind: 'file', name: files[i].name, file: files[i] }));
      }
    }
    if (items.length === 0) {
      for (const file of Array.from(transfer.files || []))
        sources.push(Promise.resolve({ kind: 'file', name: file.name, file }));
    }
    return Promise.all(sources);
  }

  // A picked folder lists every file below it with its path; the folder's own files are those
  // one step down.
  function pickedFolderSources(fileList) {
    const folders = new Map();
    for (const file of Array.from(fileList)) {
      const parts = (file.webkitRelativePath || file.name).split('/');
      const top = parts.length > 1 ? parts[0] : '';
      if (!folders.has(top)) folders.set(top, []);
      if (parts.length === 2) folders.get(top).push({ name: parts.join('/'), file });
    }
    return Array.from(folders, ([name, files]) => ({ kind: 'folder', name, files }));
  }

  // ---- to the report code and back ---------------------------------------------------------
  function u32(value) {
    return new Uint8Array(new Uint32Array([value]).buffer);
  }

  function named(kind, name) {
    const bytes = encoder.encode(name);
    return kind === null ? [u32(bytes.length), bytes] : [new Uint8Array([kind]), u32(bytes.length), bytes];
  }

  // The first bytes of a file, as many as the report needs to know it, or the reason it could
  // not be read.
  async function head(file) {
    try {
      return { bytes: new Uint8Array(await file.slice(0, module._qbm_report_read_limit()).arrayBuffer()) };
    } catch (e) {
      return { error: e.message || String(e) };
    }
  }

  // The buffer the report code reads (its layout is described in report_web.cpp). The files
  // are read all at once; the buffer keeps the order they were given in.
  async function encode(sources) {
    const reads = await Promise.all(sources.map((source) => (source.kind === 'folder'
      ? Promise.all(source.files.map((f) => (f.error ? { error: f.error } : head(f.file))))
      : head(source.file))));
    const parts = [];
    sources.forEach((source, i) => {
      if (source.kind === 'folder') {
        const files = [];
        source.files.forEach((f, j) => {
          const read = reads[i][j];
          if (read.bytes) files.push({ name: f.name, bytes: read.bytes });
          else parts.push(...named(2, f.name), ...named(null, read.error));
        });
        parts.push(...named(1, source.name), u32(files.length));
        for (const f of files) parts.push(...named(null, f.name), u32(f.bytes.length), f.bytes);
      } else if (reads[i].bytes) {
        parts.push(...named(0, source.name), u32(reads[i].bytes.length), reads[i].bytes);
      } else {
        parts.push(...named(2, source.name), ...named(null, reads[i].error));
      }
    });
    const size = parts.reduce((sum, p) => sum + p.length, 0);
    const buffer = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      buffer.set(p, at);
      at += p.length;
    }
    return buffer;
  }

  function take(which) {
    const pointer = module._qbm_report_output(which);
    const size = module._qbm_report_output_size(which);
    return module.HEAPU8.slice(pointer, pointer + size);
  }

  async function report(sources) {
    if (sources.length === 0) return;
    if (!module) {
      pending = sources;
      return;
    }
    const buffer = await encode(sources);
    const pointer = module._malloc(Math.max(buffer.length, 1));
    module.HEAPU8.set(buffer, pointer);
    const problems = module._qbm_report_run(pointer, buffer.length);
    module._free(pointer);
    if (problems < 0) {
      status.textContent = 'The files could not be handed to the report.';
      return;
    }
    latest = { html: take(output.html), csv: take(output.csv) };
    const lines = decoder.decode(take(output.problems)).split('\n').filter((l) => l !== '');
    problemList.replaceChildren(...lines.map((line) => {
      const item = document.createElement('li');
      item.textContent = line;
      return item;
    }));
    problemList.hidden = lines.length === 0;
    const count = sources.reduce((n, s) => n + (s.kind === 'folder' ? s.files.length : 1), 0);
    status.textContent = `${count} ${count === 1 ? 'file' : 'files'} read` +
      (lines.length ? `; ${lines.length} not reported (see below).` : '.');
    frame.hidden = false;
    frame.srcdoc = decoder.decode(latest.html);
    for (const b of buttons) b.disabled = false;
  }

  // The report's page is as tall as its content, so the page scrolls as one.
  function fitFrame() {
    const doc = frame.contentDocument;
    if (doc && doc.documentElement) frame.style.height = `${doc.documentElement.scrollHeight + 4}px`;
  }
  frame.addEventListener('load', () => {
    fitFrame();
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
    dropSources(event.dataTransfer).then(report).catch(failed);
  });
  // A file dropped beside the zone is not opened by the browser in place of the page.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  document.getElementById('pick-files').addEventListener('change', (event) => {
    const files = Array.from(event.target.files);
    report(files.map((file) => ({ kind: 'file', name: file.name, file }))).catch(failed);
    event.target.value = '';
  });
  document.getElementById('pick-folder').addEventListener('change', (event) => {
    report(pickedFolderSources(event.target.files)).catch(failed);
    event.target.value = '';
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
      if (pending) {
        const sources = pending;
        pending = null;
        report(sources).catch(failed);
      }
    }, failed);
  };
})();
