// SPDX-License-Identifier: MIT
// Who gets the keys, and the on-screen keypad for touch screens.
//
// The program has the keys while the picture (or nothing) has the focus,
// unless Ctrl+F6 took them away; the picture gives them back when it is
// clicked, or on Enter while it has the focus. Keys for the page's own
// controls never reach the program, so that Tab moves among them.

// Ctrl+F6, or Ctrl+M for keyboards whose function keys need Fn; the
// letter by its place too, for layouts without a Latin M.
export const isChord = (e) => (e.key === "F6" || e.key === "m" || e.key === "M" || e.code === "KeyM") &&
                              e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey;

// Whether the keypad shows: on a touch screen without a keyboard, and from
// the first touch on a touch laptop, until the keypad button hides it; a
// key typed on a keyboard hides it too, until the next touch. `choice`: the
// keypad button's (true shown, false hidden, null: by touch and keys).
export function keypadWanted({touchScreen, physicalKeyboard, choice, running}) {
  const automatic = touchScreen && !physicalKeyboard;
  return (choice === null ? automatic : choice) && running;
}

// `running()`: whether a program runs; `labels()`: the page's texts;
// `pressTwice(button, event, text, action)`: the guard of a control that ends a
// run; `afterClick(event)`, `changed()`: for the page.
export function createKeys({canvas, aboutButton, menuButton, keypad, keypadButton, layout, running, labels,
                            pressTwice}) {
  let programHasKeys = true;
  let physicalKeyboard = false;
  let touched = false;
  let choice = null;
  const coarsePointer = window.matchMedia ? matchMedia("(pointer: coarse)") : {matches: false};

  function focusOnPicture() {
    const active = document.activeElement;
    return active === canvas || active === null || active === document.body;
  }

  function showOwner() {
    canvas.classList.toggle("outside", !programHasKeys);
    canvas.setAttribute("aria-label", programHasKeys ? labels().canvas : labels().canvasOutside);
  }

  function giveToProgram() {
    programHasKeys = true;
    showOwner();
    if (!canvas.hidden) canvas.focus();
  }

  // The focus lands on a harmless control: "about", or the menu it is
  // folded into.
  function takeFromProgram() {
    programHasKeys = false;
    showOwner();
    (aboutButton.offsetParent !== null ? aboutButton : menuButton).focus();
  }

  function showKeypad() {
    const touchScreen = coarsePointer.matches || touched;
    keypadButton.hidden = !touchScreen;
    keypadButton.setAttribute("aria-pressed", String(!keypad.hidden));
    const wanted = keypadWanted({touchScreen, physicalKeyboard, choice, running: running()});
    if (keypad.hidden === !wanted) return;
    keypad.hidden = !wanted;
    keypadButton.setAttribute("aria-pressed", String(wanted));
    layout.now();
  }

  // Before the backend's own listener (registered later, on the same
  // window in the same phase): the page decides who gets the key.
  window.addEventListener("keydown", (event) => {
    if (event.isTrusted && !physicalKeyboard && choice === null) {
      physicalKeyboard = true;
      showKeypad();
    }
    if (event.target === window) return;  // the keypad's keys
    if (isChord(event)) {
      // The backend still sees F6 (or M) go down, and takes no key from it:
      // the Ctrl of the chord is then no Ctrl alone at its release.
      event.preventDefault();
      takeFromProgram();
      return;
    }
    if (programHasKeys && focusOnPicture()) return;
    event.stopImmediatePropagation();  // the page's key: the browser acts on it
    if (event.target === canvas && event.key === "Enter") {
      event.preventDefault();
      giveToProgram();
    }
  }, true);
  // Key releases all reach the backend: a Shift, Ctrl or Alt counts as a
  // key alone only when the backend also saw its press.

  canvas.addEventListener("pointerdown", () => giveToProgram());

  // A control clicked with the mouse hands the keys back to the program if
  // it had them; one pressed from the keyboard (detail 0) keeps the focus.
  function afterClick(event) {
    if (event.detail > 0 && programHasKeys && running()) canvas.focus();
  }

  // The keypad types through the backend's own key listener, as the
  // keyboard does; its buttons never take the focus.
  function sendKey(key) {
    window.dispatchEvent(new KeyboardEvent("keydown", {key, bubbles: true, cancelable: true}));
  }

  window.addEventListener("touchstart", () => {
    touched = true;
    physicalKeyboard = false;
    showKeypad();
  }, {capture: true, passive: true});

  keypadButton.addEventListener("click", (event) => {
    choice = keypad.hidden;
    showKeypad();
    afterClick(event);
  });

  // Break (Ctrl+Break for the program) ends the run: a second press, as
  // for "stop".
  for (const button of keypad.querySelectorAll("button")) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    const key = button.dataset.key;
    button.addEventListener("click", (event) => {
      if (key === "Cancel") pressTwice(button, event, labels().confirmBreak, () => sendKey(key));
      else sendKey(key);
    });
  }

  return {showOwner, giveToProgram, showKeypad, afterClick, programHasKeys: () => programHasKeys};
}
