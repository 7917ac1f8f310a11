// Drive C of the web edition: the program's files in /c (Emscripten's memory file system), kept
// in the browser's IndexedDB, one record a file, in the database IDBFS makes for /c (so drives
// stored by earlier builds read as they are). Several tabs of the page share that database, so
// nothing here ever writes the whole drive: a store puts the files this tab has written since it
// last saw them and removes those it deleted, and leaves every other record alone; a refresh
// reads in what other tabs stored or removed since. The host refreshes before the program opens
// a file, deletes one or lists the drive, and stores after each file written or deleted; a page
// that goes away also keeps what it changed in a journal in localStorage (see storeNow).
//
// Every file this tab has stored or read is remembered with its time stamp and content
// (`known`): a file differs from `known` when this tab changed it, and a record's time stamp
// differs from `known` when another tab did. Names beginning with a dot (a save's temporary
// file) stay in this tab. (No destructuring in loops: Emscripten's minifier breaks it.)
Module.drive = (function () {
  const root = '/c';
  const known = new Map(); // name -> { timestamp (ms), contents }
  let database = null;

  const keyOf = (name) => root + '/' + name;
  const nameOf = (key) => {
    if (typeof key !== 'string' || !key.startsWith(root + '/')) return null;
    const name = key.slice(root.length + 1);
    return name && !name.includes('/') && !name.startsWith('.') ? name : null;
  };
  const millis = (t) => (t instanceof Date ? t.getTime() : Number(t));
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

  function localFiles() {
    const files = new Map();
    for (const name of FS.readdir(root)) {
      if (name === '.' || name === '..' || name.startsWith('.')) continue;
      const st = FS.stat(keyOf(name));
      if (FS.isFile(st.mode)) files.set(name, st);
    }
    return files;
  }

  function openDatabase() {
    return new Promise((resolve, reject) => {
      try {
        IDBFS.getDB(root, (err, db) => (err ? reject(err) : resolve(db)));
      } catch (e) {
        reject(e);
      }
    });
  }

  // Every file record of the database: name -> { timestamp, mode, contents }.
  function readRecords() {
    return new Promise((resolve, reject) => {
      const records = new Map();
      const transaction = database.transaction([IDBFS.DB_STORE_NAME], 'readonly');
      transaction.onerror = (e) => { e.preventDefault(); reject(transaction.error); };
      transaction.oncomplete = () => resolve(records);
      const request = transaction.objectStore(IDBFS.DB_STORE_NAME).openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return;
        const name = nameOf(cursor.key);
        const value = cursor.value;
        if (name && value && value.contents && FS.isFile(value.mode)) records.set(name, value);
        cursor.continue();
      };
    });
  }

  // Brings /c up to date with the database: true when it could be read.
  async function refresh() {
    if (!database) return false;
    let records;
    try {
      records = await readRecords();
    } catch (e) {
      return false;
    }
    const local = localFiles();
    for (const name of records.keys()) {
      const record = records.get(name);
      const timestamp = millis(record.timestamp);
      const k = known.get(name);
      // Unchanged since this tab saw it: this tab's own copy stands (also one it changed and
      // could not store yet).
      if (k && k.timestamp === timestamp && local.has(name)) continue;
      const contents = new Uint8Array(record.contents);
      FS.writeFile(keyOf(name), contents);
      FS.chmod(keyOf(name), record.mode & 0o777);
      FS.utime(keyOf(name), timestamp, timestamp);
      known.set(name, { timestamp, contents });
    }
    // Removed by another tab: gone here too. A file this tab never stored stays.
    for (const name of local.keys()) {
      if (!records.has(name) && known.has(name)) {
        FS.unlink(keyOf(name));
        known.delete(name);
      }
    }
    for (const name of [...known.keys()]) if (!records.has(name) && !local.has(name)) known.delete(name);
    return true;
  }

  // What this tab changed since it last stored: { puts: [{ name, record }], removals: [{ name,
  // timestamp }] } (a removal names the time stamp of the file as this tab knew it).
  function changes() {
    const puts = [];
    const removals = [];
    const local = localFiles();
    for (const name of local.keys()) {
      const st = local.get(name);
      const contents = FS.readFile(keyOf(name));
      const k = known.get(name);
      if (k && k.timestamp === millis(st.mtime) && same(k.contents, contents)) continue;
      puts.push({ name, record: { timestamp: st.mtime, mode: st.mode, contents } });
    }
    for (const name of known.keys()) {
      if (!local.has(name)) removals.push({ name, timestamp: known.get(name).timestamp });
    }
    return { puts, removals };
  }

  // Sends `change` to the database in one transaction, begun at once within the caller's task.
  // Resolves true once it is stored.
  function send(change, applied) {
    return new Promise((resolve) => {
      try {
        const transaction = database.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        const objects = transaction.objectStore(IDBFS.DB_STORE_NAME);
        for (const put of change.puts) objects.put(put.record, keyOf(put.name));
        for (const removal of change.removals) objects.delete(keyOf(removal.name));
        transaction.oncomplete = () => {
          if (applied) applied();
          resolve(true);
        };
        transaction.onerror = (e) => { e.preventDefault(); resolve(false); };
        transaction.onabort = () => resolve(false);
        // Sent to the database now rather than when this task ends, which a page that goes
        // away may not see.
        if (transaction.commit) transaction.commit();
      } catch (e) {
        resolve(false);
      }
    });
  }

  // What a completed store has put into the database, as this tab now knows it.
  function remember(change) {
    for (const put of change.puts)
      known.set(put.name, { timestamp: millis(put.record.timestamp), contents: put.record.contents });
    for (const removal of change.removals) known.delete(removal.name);
  }

  // A change the database refused is undone here too: drive C shows what is stored, and a save
  // that failed on screen does not come back at the next start.
  function revert(change) {
    try {
      for (const c of change.puts.concat(change.removals)) {
        const k = known.get(c.name);
        if (k) {
          FS.writeFile(keyOf(c.name), k.contents);
          FS.utime(keyOf(c.name), k.timestamp, k.timestamp);
        } else if (localFiles().has(c.name)) {
          FS.unlink(keyOf(c.name));
        }
      }
    } catch (e) {
      // What cannot be undone is stored with the next change.
    }
  }

  // Stores what this tab changed. Resolves true once it is stored.
  function store() {
    if (!database) return Promise.resolve(false);
    let change;
    try {
      change = changes();
    } catch (e) {
      return Promise.resolve(false);
    }
    if (change.puts.length === 0 && change.removals.length === 0) return Promise.resolve(true);
    return send(change, () => remember(change)).then((stored) => {
      if (!stored) revert(change);
      return stored;
    });
  }

  // ---- the journal of a page that goes away ----
  // A page that goes away may lose a transaction it began (WebKit drops those of a page that
  // reloads). What it changed is also written to localStorage, which a page writes at once;
  // the next page of the site to open drive C stores it, unless the database has a later
  // version of the file by then. An entry is dropped once its own transaction has completed.
  const journalKey = 'quaverbustermax.drive-journal';

  function readJournal() {
    try {
      const entries = JSON.parse(localStorage.getItem(journalKey) || '[]');
      return Array.isArray(entries) ? entries : [];
    } catch (e) {
      return [];
    }
  }

  function writeJournal(entries) {
    try {
      if (entries.length) localStorage.setItem(journalKey, JSON.stringify(entries));
      else localStorage.removeItem(journalKey);
      return true;
    } catch (e) {
      return false;
    }
  }

  const toText = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);
    return btoa(text);
  };
  const fromText = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

  function journal(change) {
    const id = Date.now() + '-' + Math.random().toString(36).slice(2);
    // A change sent again (the page's end comes through several events) replaces its entry.
    const again = (e) => change.puts.some((p) => !e.removed && p.name === e.name &&
                                                 millis(p.record.timestamp) === e.timestamp) ||
                         change.removals.some((r) => e.removed && r.name === e.name &&
                                                     r.timestamp === e.timestamp);
    const entries = readJournal().filter((e) => !again(e));
    for (const put of change.puts) {
      entries.push({ id, name: put.name, timestamp: millis(put.record.timestamp),
                     mode: put.record.mode, contents: toText(put.record.contents) });
    }
    for (const removal of change.removals)
      entries.push({ id, name: removal.name, timestamp: removal.timestamp, removed: true });
    return writeJournal(entries) ? id : null;
  }

  function dropFromJournal(ids) {
    writeJournal(readJournal().filter((e) => !ids.includes(e.id)));
  }

  // Stores what the journal holds and the database has not yet (run before drive C is read).
  async function replayJournal() {
    const entries = readJournal();
    if (!entries.length) return true;
    const records = await readRecords();
    const change = { puts: [], removals: [] };
    for (const e of entries) {
      if (typeof e.name !== 'string' || nameOf(keyOf(e.name)) === null) continue;
      const record = records.get(e.name);
      const stored = record ? millis(record.timestamp) : null;
      if (e.removed) {
        // Removed unless another tab has stored a later version since.
        if (stored !== null && stored <= e.timestamp) change.removals.push({ name: e.name });
      } else if (stored === null || stored < e.timestamp) {
        change.puts.push({ name: e.name, record: { timestamp: new Date(e.timestamp),
                                                   mode: e.mode, contents: fromText(e.contents) } });
      }
    }
    const ids = [...new Set(entries.map((e) => e.id))];
    if (change.puts.length === 0 && change.removals.length === 0) {
      dropFromJournal(ids);
      return true;
    }
    const done = await send(change);
    if (done) dropFromJournal(ids);
    return done;
  }

  // A store from within a page's event that cannot wait for its end (the page goes away):
  // true when it was begun.
  function storeNow() {
    if (!database) return false;
    let change;
    try {
      change = changes();
    } catch (e) {
      return false;
    }
    if (change.puts.length === 0 && change.removals.length === 0) return true;
    const id = journal(change);
    send(change, () => {
      remember(change);
      if (id) dropFromJournal([id]);
    });
    return true;
  }

  // Opens the database and reads drive C in: true when it could be read.
  async function open() {
    FS.mkdir(root);
    FS.mount(IDBFS, {}, root);
    // A site's storage may be dropped when the browser runs short of room, or (Safari) after
    // seven days without a visit, unless the browser agrees to keep it.
    try {
      if (navigator.storage && navigator.storage.persist) {
        navigator.storage.persisted().then((kept) => kept || navigator.storage.persist())
          .catch(() => {});
      }
    } catch (e) {
      // No storage manager: nothing to ask.
    }
    try {
      database = await openDatabase();
    } catch (e) {
      return false;
    }
    try {
      await replayJournal();
    } catch (e) {
      // The journal stays for the next page; the drive is read as it is.
    }
    return refresh();
  }

  return { open, refresh, store, storeNow };
})();
