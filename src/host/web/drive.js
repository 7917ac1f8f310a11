// Drive C of the web edition: the program's files in /c (Emscripten's memory file system), kept
// in the browser's IndexedDB, one record a file, in the database IDBFS makes for /c (so drives
// stored by earlier builds read as they are). Several tabs of the page share that database, so
// nothing here ever writes the whole drive: a store puts the files this tab has written since it
// last saw them and removes those it deleted, and leaves every other record alone; a refresh
// reads in what other tabs stored or removed since. The host refreshes before the program opens
// a file, deletes one or lists the drive, and stores after each file written or deleted.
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

  // Stores what this tab changed. The transaction begins at once, within the caller's task, so
  // that a page going away still sends it (see storeNow). Resolves true once it is stored.
  function store() {
    if (!database) return Promise.resolve(false);
    const puts = [];
    const removals = [];
    let local;
    try {
      local = localFiles();
      for (const name of local.keys()) {
        const st = local.get(name);
        const contents = FS.readFile(keyOf(name));
        const k = known.get(name);
        if (k && k.timestamp === millis(st.mtime) && same(k.contents, contents)) continue;
        puts.push({ name, record: { timestamp: st.mtime, mode: st.mode, contents } });
      }
      for (const name of known.keys()) if (!local.has(name)) removals.push(name);
    } catch (e) {
      return Promise.resolve(false);
    }
    if (puts.length === 0 && removals.length === 0) return Promise.resolve(true);
    return new Promise((resolve) => {
      try {
        const transaction = database.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        const objects = transaction.objectStore(IDBFS.DB_STORE_NAME);
        for (const put of puts) objects.put(put.record, keyOf(put.name));
        for (const name of removals) objects.delete(keyOf(name));
        transaction.oncomplete = () => {
          for (const put of puts) {
            known.set(put.name, { timestamp: millis(put.record.timestamp),
                                  contents: put.record.contents });
          }
          for (const name of removals) known.delete(name);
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

  // A store from within a page's event that cannot wait for its end (the page goes away):
  // true when it was begun.
  function storeNow() {
    if (!database) return false;
    store();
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
    return refresh();
  }

  return { open, refresh, store, storeNow };
})();
