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
      pressLeadsToName(nameLeads.keys.includes(name));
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
    };
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('click', (e) => {
      e.preventDefault();
      if (pressed || performance.now() - lastPress < 1000) {
        pressed = false;
        return;
      }
      pressLeadsToName(nameLeads.keys.includes(name));
      endOfTap();
      keyNamed(name, true);
      keyNamed(name, false);
    });
  }
  // The end of a key's tap brings up the keyboard where its press leads into a name's field, or
  // opened one meanwhile. A click goes to the keys' group itself where the keys shown changed
  // under the pointer between press and release.
  keys.addEventListener('touchend', () => endOfTap());
  keys.addEventListener('click', () => {
    endOfTap();
    tapLeadsToName = false;
  });

  // ---- the system keyboard -----------------------------------------------------------------
  // It comes up only from a tap itself on some systems (iOS): the field is focused at the end
  // of a tap (touchend, or click where no touch events come) then, the tap that opens the
  // field, the Keyboard button's, or one on the picture. Elsewhere it comes up as soon as the
  // program asks.
  // A focus given outside a tap leaves iOS's keyboard down, and focusing a focused field does
  // nothing there: a tap's end gives the focus afresh unless a tap gave it.
  function touchLayout() { return document.body.classList.contains('touch'); }
  let focusedInTap = false;
  function focusField(inTap) {
    if (document.activeElement === textEntry) {
      if (!inTap || focusedInTap) return;
      textEntry.blur();
    }
    textEntry.focus({ preventScroll: true });
    focusedInTap = inTap && document.activeElement === textEntry;
  }
  textEntry.addEventListener('blur', () => { focusedInTap = false; });
  // At a tap's end.
  function bringUpKeyboard() {
    if (typing && touchLayout()) focusField(true);
  }
  const showKeyboard = document.getElementById('show-keyboard');
  showKeyboard.addEventListener('pointerdown', (e) => e.preventDefault());
  for (const type of ['touchend', 'click']) {
    showKeyboard.addEventListener(type, (e) => {
      if (type === 'click') e.preventDefault();
      bringUpKeyboard();
    });
  }

  // ---- a tap that leads into a name's field ------------------------------------------------
  // The program opens the field only after the tap that asked for it, when iOS no longer lets
  // the page bring up its keyboard. So the web host tells beforehand which text cells of the
  // picture (the open File menu's Load, Save and Delete) and which keys (Enter on such an item)
  // lead into one; the press of such a tap is noted, and its end (touchend, or click) focuses
  // the field at once. Should the program not open the field after all, the keyboard
  // goes away again.
  const nameWaitMs = 1500;
  let nameLeads = { cells: [], keys: [] };
  let tapLeadsToName = false;
  let giveUp = null;
  function setNameLeads(leads) { nameLeads = leads; }
  function cellLeadsToName(row, column) {
    return nameLeads.cells.some(([r, first, last]) => r === row && column >= first && column <= last);
  }
  function pressLeadsToName(yes) { tapLeadsToName = yes && touchLayout(); }
  function endOfTap() {
    if (typing) {
      bringUpKeyboard();
      return;
    }
    if (!tapLeadsToName) return;
    focusField(true);
    if (giveUp) return;
    giveUp = setTimeout(() => {
      giveUp = null;
      tapLeadsToName = false;
      if (!typing && document.activeElement === textEntry) textEntry.blur();
    }, nameWaitMs);
  }

  function setTyping(on) {
    typing = on;
    clearTimeout(giveUp);
    giveUp = null;
    resetField();
    if (!touchLayout()) return;
    // A tap that leads here and has yet to end brings up the keyboard itself.
    if (on && !tapLeadsToName) focusField(false);
    else if (!on) textEntry.blur();
    tapLeadsToName = false;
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
    tapLeadsToName = false;
    if (screen === 'any-key' || screen === 'ended') {
      e.preventDefault();
      press('space');
      return true;
    }
    if (typing && touchLayout()) {
      e.preventDefault(); // the tap's end brings up the keyboard
      return true;
    }
    // The program takes the press as a click on the text cell under it (8x8 driver pixels of
    // 640x200).
    if (e.button === 0) {
      const r = canvas.getBoundingClientRect();
      const column = Math.floor((e.clientX - r.left) * 80 / r.width);
      const row = Math.floor((e.clientY - r.top) * 25 / r.height);
      pressLeadsToName(cellLeadsToName(row, column));
    }
    return false;
  }
  canvas.addEventListener('touchend', endOfTap);
  canvas.addEventListener('click', () => {
    endOfTap();
    tapLeadsToName = false;
  });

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
    nameLeads: setNameLeads,
    pictureDown,
    useTouchLayout,
    get current() { return screen; },
  };
};
