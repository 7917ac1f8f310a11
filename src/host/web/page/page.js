// The page around the program: the canvas, keys, mouse and touch, the speaker through Web
// Audio, the statistics files of drive C, the printout panel, and the offline worker. The
// program itself (quaverbustermax.js and its wasm) calls the `page` object below.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const filesList = document.getElementById('files');
  const textEntry = document.getElementById('text-entry');
  let program = null;
  let ended = false;

  // The largest 4:3 picture that fits the stage, in whole device pixels.
  const stage = document.getElementById('stage');
  function fitPicture() {
    const scale = window.devicePixelRatio || 1;
    const w = Math.floor(Math.min(stage.clientWidth, stage.clientHeight * 4 / 3) * scale) / scale;
    canvas.style.width = `${w}px`;
    canvas.style.height = `${w * 3 / 4}px`;
  }
  new ResizeObserver(fitPicture).observe(stage);
  fitPicture();

  // ---- the speaker -------------------------------------------------------------------------
  const sampleRate = 48000;
  const cushionSeconds = 0.020;   // silence in front of a sound that starts on an empty queue
  // The queue runs at most this far ahead of the program's time, beyond what the program sent
  // ahead itself: further, and the page's clock has fallen behind the sound's (see the worklet).
  const maxQueuedSeconds = 0.040;
  let audio = null;               // { context, node, gain } once a key or click allowed it
  let queuedUntil = 0;            // audio-clock time at which the queue runs dry
  let queuedEnd = 0;              // the index after the last sample sent
  // A running AudioContext keeps the browser's audio thread (and the sound card) busy even
  // while it plays nothing: after this long without a sound it is suspended, and the next
  // sound resumes it. The worklet keeps what is queued meanwhile, so that sound loses nothing
  // of its start.
  const sleepAfterSeconds = 3;
  let sleepTimer = null;

  // One timer at a time, not one for each sound: when it fires it looks how long the queue has
  // been dry, and waits again for the rest.
  function keepAudioAwake() {
    const ctx = audio.context;
    if (ctx.state === 'suspended') ctx.resume();
    if (sleepTimer !== null) return;
    const silentIn = Math.max(0, queuedUntil - ctx.currentTime) + sleepAfterSeconds;
    sleepTimer = setTimeout(sleepWhenSilent, silentIn * 1000);
  }

  function sleepWhenSilent() {
    sleepTimer = null;
    const ctx = audio.context;
    if (ctx.state !== 'running') return; // asleep, or still waking: the next sound looks again
    const silentIn = queuedUntil + sleepAfterSeconds - ctx.currentTime;
    if (silentIn <= 0) ctx.suspend();
    else sleepTimer = setTimeout(sleepWhenSilent, silentIn * 1000);
  }
  let muted = localStorage.getItem('quaverbustermax.muted') === '1';

  function startAudio() {
    if (audio) {
      // A sleeping sound is woken within the key or tap itself: browsers that let a page start
      // sound only from the user's input (Safari, Firefox) refuse a resume from anywhere else.
      if (audio.context.state === 'suspended') keepAudioAwake();
      return;
    }
    if (!window.AudioContext || !window.AudioWorkletNode) return;
    const ctx = new AudioContext({ sampleRate, latencyHint: 'interactive' });
    audio = { context: ctx, node: null, gain: null };
    ctx.audioWorklet.addModule('audio_worklet.js').then(() => {
      const node = new AudioWorkletNode(ctx, 'speaker-player', { outputChannelCount: [1] });
      const gain = ctx.createGain();
      gain.gain.value = muted ? 0 : 1;
      node.connect(gain).connect(ctx.destination);
      audio.node = node;
      audio.gain = gain;
    }).catch(() => { audio.node = null; });
    if (ctx.state === 'suspended') ctx.resume();
    keepAudioAwake();
  }

  function showMute() {
    const button = document.getElementById('mute');
    button.textContent = muted ? 'Sound off' : 'Sound on';
    button.setAttribute('aria-pressed', muted ? 'true' : 'false');
    if (audio && audio.gain) audio.gain.gain.value = muted ? 0 : 1;
  }

  // ---- what the program calls --------------------------------------------------------------
  const page = {
    present(pixels, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      const image = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset,
                                                        width * height * 4), width, height);
      context.putImageData(image, 0, 0);
      if (window.quaverbustermaxFirstFrameMs === undefined) {
        window.quaverbustermaxFirstFrameMs = performance.now();
        startWorker();
      }
    },
    showHostPointer(show) { canvas.classList.toggle('no-pointer', !show); },
    textEntry(on) {
      // A tablet's keyboard comes up where the program waits for a typed name.
      touch.textEntry(on);
    },
    // What the program's screen reads: the on-screen keys follow it.
    screen(needs) { touch.screen(needs); },
    // Where a tap leads into a name's field: its end brings up the system keyboard.
    nameLeads(leads) { touch.nameLeads(leads); },
    // Whether the sound is asleep: 'none' before a key or click allowed it, else the
    // AudioContext's state (for the page's tests).
    audioState() { return audio ? audio.context.state : 'none'; },
    audioIdle() {
      return !audio || !audio.node || queuedUntil <= audio.context.currentTime;
    },
    // `samples` (16 bits) from sample index `start` on, which replace whatever was sent from
    // there on before; `cushion` when the queue is empty; `ahead`: how many of them lie ahead
    // of the program's time. One message to the worklet, its buffer handed over, not copied.
    play(samples, start, cushion, ahead) {
      if (!audio || !audio.node || muted) return;
      // A context still waking from its sleep has its clock stopped: all of the sound is
      // queued, to be played once it runs.
      const waking = audio.context.state !== 'running';
      keepAudioAwake();
      const now = audio.context.currentTime;
      const own = samples.slice();
      const fresh = cushion || queuedUntil < now;
      const most = waking ? Infinity : Math.round(maxQueuedSeconds * sampleRate) + ahead;
      audio.node.port.postMessage({
        start, samples: own, most, cushion: fresh ? Math.round(cushionSeconds * sampleRate) : 0,
      }, [own.buffer]);
      const end = start + own.length;
      if (fresh) queuedUntil = now + cushionSeconds + own.length / sampleRate;
      else queuedUntil = Math.min(queuedUntil + (end - queuedEnd) / sampleRate, now + most / sampleRate);
      queuedEnd = end;
    },
    printout(text) {
      document.getElementById('printout-text').textContent = text;
      document.getElementById('printout').hidden = false;
    },
    programEnded(status, message) {
      // A program that could not start (its drive unreadable) keeps its message up.
      ended = status >= 0;
      // What the program said before it failed, for whoever looks at the browser's console.
      if (message) console.warn(message);
      let text = 'The program has ended. Press a key or click to start it again.';
      if (status < 0) text = message;
      else if (message) text = message.split('\n')[0] + ' ' + text;
      statusLine.textContent = text;
      touch.screen('ended');
      listFiles();
    },
  };

  // ---- keys --------------------------------------------------------------------------------
  function flagsOf(e) {
    const state = (name) => (e.getModifierState ? e.getModifierState(name) : false);
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (state('AltGraph') ? 8 : 0) | (state('NumLock') ? 16 : 0) | (state('CapsLock') ? 32 : 0);
  }

  function characterOf(key) {
    if (!key) return 0;
    const c = key.codePointAt(0);
    return String.fromCodePoint(c) === key ? c : 0;
  }

  function keyDown(code, key, flags) {
    startAudio();
    if (!program) return 0;
    if (ended) statusLine.textContent = '';
    ended = false;
    return program.ccall('qbm_key_down', 'number', ['string', 'number', 'number'],
                         [code, characterOf(key), flags]);
  }

  function keyUp(code) {
    if (program) program.ccall('qbm_key_up', null, ['string'], [code]);
  }

  // Keys that stay the browser's as well: reload, full screen, its tools, and its Ctrl and
  // Meta shortcuts (copy, new tab, ...).
  function browserKeepsKey(e) {
    return e.metaKey || (e.ctrlKey && !e.altKey) || ['F5', 'F11', 'F12'].includes(e.code);
  }

  function onPageControl(e) {
    return e.target !== textEntry && e.target.closest && e.target.closest('#bar, #printout');
  }

  document.addEventListener('keydown', (e) => {
    if (onPageControl(e)) return;
    // The virtual keyboard makes its own repeats, at the rate the program set.
    if (e.repeat) {
      if (!browserKeepsKey(e)) e.preventDefault();
      return;
    }
    const taken = keyDown(e.code, e.key, flagsOf(e));
    if (taken && !browserKeepsKey(e)) e.preventDefault();
  });
  document.addEventListener('keyup', (e) => {
    if (onPageControl(e)) return;
    // A lone Alt let go of would open some browsers' menu bar: Alt is the game's.
    if (e.key === 'Alt') e.preventDefault();
    keyUp(e.code);
  });
  window.addEventListener('blur', () => { if (program) program._qbm_focus_lost(); });

  // An on-screen key, by the name a headless script gives it ("pgdn", "alt+f").
  function keyNamed(name, down) {
    startAudio();
    if (!program) return;
    if (down) {
      if (ended) statusLine.textContent = '';
      ended = false;
    }
    program.ccall('qbm_key_named', 'number', ['string', 'number'], [name, down ? 1 : 0]);
  }

  // The on-screen keys and the system keyboard's text (touch_keys.js).
  const touch = window.createTouchKeys({
    canvas, textEntry, keyNamed,
    typeCharacter(c) {
      startAudio();
      if (program) program._qbm_type(c);
    },
  });

  // ---- the mouse, and taps -----------------------------------------------------------------
  function driverPosition(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * 640 / r.width);
    const y = Math.floor((e.clientY - r.top) * 200 / r.height);
    return [Math.min(639, Math.max(0, x)), Math.min(199, Math.max(0, y))];
  }

  // The game's keys as buttons: from the start on a touch screen, or from the first touch.
  function showTouchKeys() { touch.useTouchLayout(); }
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) showTouchKeys();

  function pointer(e) {
    // The position first: showing the buttons moves the picture.
    const [x, y] = driverPosition(e);
    if (program) program._qbm_mouse(x, y);
    if (e.pointerType === 'touch') showTouchKeys();
  }

  canvas.addEventListener('pointermove', pointer);
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    startAudio();
    // Where any key will do, a tap is that key; where a name is typed, it brings up the keyboard.
    if (touch.pictureDown(e)) return;
    canvas.focus();
    canvas.setPointerCapture(e.pointerId);
    pointer(e);
    if (ended) statusLine.textContent = '';
    ended = false;
    if (program && (e.button === 0 || e.button === 2)) program._qbm_button(e.button === 0 ? 0 : 1, 1);
  });
  const release = (e) => {
    pointer(e);
    if (program && (e.button === 0 || e.button === 2)) program._qbm_button(e.button === 0 ? 0 : 1, 0);
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- drive C: the teacher's statistics files ---------------------------------------------
  function driveFiles() {
    if (!program) return [];
    return program.FS.readdir('/c').filter((name) => {
      if (name.startsWith('.')) return false;
      return program.FS.isFile(program.FS.stat('/c/' + name).mode);
    }).sort();
  }

  function listFiles() {
    const chosen = filesList.value;
    filesList.replaceChildren(...driveFiles().map((name) => new Option(name, name)));
    if (driveFiles().includes(chosen)) filesList.value = chosen;
  }

  // What other tabs stored shows too.
  function refreshFiles() {
    if (program) program.drive.refresh().then(listFiles, listFiles);
    listFiles();
  }
  filesList.addEventListener('focus', refreshFiles);
  filesList.addEventListener('pointerdown', refreshFiles);

  document.getElementById('download').addEventListener('click', () => {
    listFiles();
    const name = filesList.value;
    if (!name) {
      statusLine.textContent = 'Drive C holds no file to download.';
      return;
    }
    const bytes = program.FS.readFile('/c/' + name);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });

  const uploadFile = document.getElementById('upload-file');
  document.getElementById('upload').addEventListener('click', () => uploadFile.click());
  uploadFile.addEventListener('change', async () => {
    const file = uploadFile.files[0];
    uploadFile.value = '';
    if (!file || !program) return;
    // The program reaches only names DOS can spell: eight characters, a dot, three more.
    const name = file.name.toUpperCase();
    if (!/^[A-Z0-9_$~!#%&'(){}^@`-]{1,8}(\.[A-Z0-9_$~!#%&'(){}^@`-]{1,3})?$/.test(name)) {
      statusLine.textContent = `"${file.name}" is no DOS name (eight letters, a dot, three more).`;
      return;
    }
    if (file.size > 65536) {
      statusLine.textContent = `"${file.name}" is too large for a statistics file.`;
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    // Another tab may have stored the name meanwhile: the drive as it is now decides.
    await program.drive.refresh();
    const existing = driveFiles().find((n) => n.toUpperCase() === name);
    if (existing && !window.confirm(`Drive C already holds ${existing}. Replace it with ` +
                                    `the uploaded "${file.name}"?`)) {
      statusLine.textContent = `${existing} is kept as it was; nothing was uploaded.`;
      return;
    }
    const target = '/c/' + (existing || name);
    const temporary = '/c/.' + name + '.upload';
    program.FS.writeFile(temporary, bytes);
    program.FS.rename(temporary, target);
    const stored = await program.drive.store();
    statusLine.textContent = stored ? `"${name}" is on drive C.`
                                    : `"${name}" could not be stored in the browser.`;
    listFiles();
  });

  // ---- the printout ------------------------------------------------------------------------
  document.getElementById('print').addEventListener('click', () => window.print());
  document.getElementById('close-printout').addEventListener('click', () => {
    document.getElementById('printout').hidden = true;
    canvas.focus();
  });

  document.getElementById('mute').addEventListener('click', () => {
    muted = !muted;
    localStorage.setItem('quaverbustermax.muted', muted ? '1' : '0');
    showMute();
    canvas.focus();
  });
  showMute();

  // A tab in the background may be discarded without another event: the program keeps its
  // results as it goes there. Closing or reloading the tab ends the program; the page waits
  // for nothing then, so drive C is put into the database at once as well (also when the
  // program is still waiting for an earlier store).
  document.addEventListener('visibilitychange', () => {
    if (!program || document.visibilityState !== 'hidden') return;
    program._qbm_page_hidden();
    program.drive.storeNow();
  });
  window.addEventListener('pagehide', () => {
    if (!program) return;
    program._qbm_page_closing();
    program.drive.storeNow();
  });

  // The offline worker starts once the first frame shows: the page has loaded its files by
  // then, and the worker keeps them from the browser's cache instead of fetching them again.
  let workerStarted = false;
  function startWorker() {
    if (workerStarted) return;
    workerStarted = true;
    if ('serviceWorker' in navigator && (location.protocol === 'https:' ||
        location.hostname === 'localhost' || location.hostname === '127.0.0.1')) {
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
  }

  window.startQuaverbustermax = function () {
    createQuaverbustermax({
      page,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    }).then((module) => {
      program = module;
      window.quaverbustermax = module;
      listFiles();
    });
    canvas.focus();
  };
})();
