// The game's keys on a touch screen: buttons for the keys the program's screen reads (the web
// host tells which screen it is: see screen_needs.h), the system keyboard where a name is typed,
// and taps on the picture where any key will do. page.js makes it with the calls it needs.
'use strict';

window.createTouchKeys = function ({ canvas, textEntry, keyNamed, typeCharacter }) {
  const keys = document.getElementById('touch-keys');
  const stage = document.getElementById('stage');
  const printout = document.getElementById('printout');
  let screen = 'menus';
  let typing = false; // the program shows its text cursor: a name is typed

  // ---- which keys show ---------------------------------------------------------------------
  function show(name) {
    screen = name;
    keys.dataset.screen = name;
    for (const button of keys.querySelectorAll('button')) {
      button.hidden = !button.dataset.screens.split(' ').includes(name);
    }
  }
  show(screen);

  // A touch screen shows the keys from the start, and so does a page asked for them
  // (`?touch`, for a browser whose pointer is a mouse).
  function useTouchLayout() { document.body.classList.add('touch'); }
  if (new URLSearchParams(location.search).has('touch')) useTouchLayout();

  // ---- the buttons -------------------------------------------------------------------------
  // A press holds the key until the finger lifts (so that an arrow repeats); a click without a
  // press before it (a screen reader's, or a keyboard's on a focused button) is a whole key.
  // The click that a browser sends after a tap may land on another key, shown at that place
  // meanwhile (Y and N give way to the main screen's keys): it is no key.
  let lastPress = -Infinity;
  keys.addEventListener('pointerdown', () => { lastPress = performance.now(); }, true);
  for (const button of keys.querySelectorAll('button[data-key]')) {
    const name = button.dataset.key;
    let down = false;
    let pressed = false;
    button.tabIndex = -1;
    button.addEventListener('pointerdown', (e) => {
      // No focus moves to the button: the system keyboard stays up while a name is typed.
      e.preventDefault();
      if (e.pointerType === 'touch') useTouchLayout();
      if (button.hasPointerCapture && e.pointerId !== undefined) {
        try { button.setPointerCapture(e.pointerId); } catch (err) { /* a synthetic pointer */ }
      }
      down = true;
      pressed = true;
      keyNamed(name, true);
    });
    const up = (e) => {
      e.preventDefault();
      if (!down) return;
      down = false;
      keyNamed(name, false);
      bringUpKeyboard();
    };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('click', (e) => {
      e.preventDefault();
      // The key's press may have opened a name's field by now: the keyboard comes up from this
      // tap then, as iOS requires.
      bringUpKeyboard();
      if (pressed || performance.now() - lastPress < 1000) {
        pressed = false;
        return;
      }
      keyNamed(name, true);
      keyNamed(name, false);
    });
  }

  // ---- the system keyboard -----------------------------------------------------------------
  // It comes up only from a tap itself on some systems (iOS): the end of the key's tap that
  // opened the field, the Keyboard button, or a tap on the picture focuses the field then.
  // Elsewhere it comes up as soon as the program asks.
  function touchLayout() { return document.body.classList.contains('touch'); }
  function bringUpKeyboard() {
    if (typing && touchLayout()) textEntry.focus({ preventScroll: true });
  }
  document.getElementById('show-keyboard').addEventListener('pointerdown', (e) => {
    e.preventDefault();
    bringUpKeyboard();
  });
  document.getElementById('show-keyboard').addEventListener('click', (e) => {
    e.preventDefault();
    bringUpKeyboard();
  });

  function setTyping(on) {
    typing = on;
    resetField();
    if (!touchLayout()) return;
    if (on) bringUpKeyboard();
    else textEntry.blur();
  }

  // What the field holds stays what the program was given: each input event gives the program
  // the difference (a keyboard that composes words replaces them whole, with Backspaces first).
  let shadow = '';
  let composing = false;
  function resetField() {
    textEntry.value = '';
    shadow = '';
  }
  function press(name) {
    keyNamed(name, true);
    keyNamed(name, false);
  }
  function takeDifference() {
    const now = textEntry.value;
    let same = 0;
    while (same < now.length && same < shadow.length && now[same] === shadow[same]) ++same;
    for (let i = same; i < shadow.length; ++i) press('backspace');
    for (const ch of now.slice(same)) typeCharacter(ch.codePointAt(0));
    shadow = now;
  }
  // Characters typed one by one, where the browser lets the page take them itself.
  textEntry.addEventListener('beforeinput', (e) => {
    if (!e.cancelable || composing) return;
    if (e.inputType === 'insertText' && e.data) {
      e.preventDefault();
      for (const ch of e.data) typeCharacter(ch.codePointAt(0));
    } else if (e.inputType === 'deleteContentBackward' && textEntry.value === shadow) {
      e.preventDefault();
      press('backspace');
    } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      e.preventDefault();
      press('enter');
    }
  });
  textEntry.addEventListener('compositionstart', () => { composing = true; });
  textEntry.addEventListener('compositionend', () => {
    composing = false;
    takeDifference();
  });
  textEntry.addEventListener('input', () => {
    takeDifference();
    if (!composing && shadow.length > 32) resetField();
  });
  // A system keyboard's Enter, Backspace and Esc may come without a key code (Android's say
  // "Unidentified" for letters, and no code at all): they are the program's keys still. On an
  // empty field, Backspace changes nothing, so no input event follows it.
  textEntry.addEventListener('keydown', (e) => {
    if (e.code && e.code !== 'Unidentified') return; // a real key: page.js gives it on
    const name = { Enter: 'enter', Escape: 'esc', Backspace: 'backspace' }[e.key];
    if (!name || (name === 'backspace' && textEntry.value !== '')) return;
    e.preventDefault();
    e.stopPropagation();
    press(name);
  });

  // ---- taps on the picture -----------------------------------------------------------------
  // Where any key will do, a tap on the picture is that key (and no click besides); where a
  // name is typed, it brings up the keyboard. True when the tap was taken so.
  function pictureDown(e) {
    if (e.pointerType === 'touch') useTouchLayout();
    if (screen === 'any-key' || screen === 'ended') {
      e.preventDefault();
      press('space');
      return true;
    }
    if (typing && touchLayout()) {
      e.preventDefault();
      bringUpKeyboard();
      return true;
    }
    return false;
  }
  canvas.addEventListener('click', () => bringUpKeyboard());

  // ---- the printout ------------------------------------------------------------------------
  // On a touch screen the printout lies over the picture, never over the keys; its text scrolls
  // within it.
  function placePrintout() {
    if (!touchLayout()) {
      printout.style.cssText = '';
      return;
    }
    const r = stage.getBoundingClientRect();
    printout.style.left = `${r.left}px`;
    printout.style.top = `${r.top}px`;
    printout.style.width = `${r.width}px`;
    printout.style.height = `${r.height}px`;
  }
  new ResizeObserver(placePrintout).observe(stage);
  new MutationObserver(placePrintout).observe(document.body, { attributeFilter: ['class'] });
  new MutationObserver(placePrintout).observe(printout, { attributeFilter: ['hidden'] });

  return {
    screen: show,
    textEntry: setTyping,
    pictureDown,
    useTouchLayout,
    get current() { return screen; },
  };
};
