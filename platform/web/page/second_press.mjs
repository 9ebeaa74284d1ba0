// SPDX-License-Identifier: MIT
// While a program runs, a control that would end it acts only on a second
// press, and says so after the first: a stray tap loses nothing. The second
// press must be a decision of its own: at least SECOND_PRESS_MS after the
// first and within CONFIRM_MS of it, from a press of its own. The second
// click of a double-click or a double-tap, or the key repeat of a held
// Enter, confirms nothing.
export const CONFIRM_MS = 4000;
export const SECOND_PRESS_MS = 400;

// Whether a press confirms the first one. Each press: {at} (ms), {detail}
// (the click's count: 0 from the keyboard, 1 a click, 2 or more the
// second click of a double-click or a double-tap) and {pointerDowns} (the
// pointer-downs so far, on any part of the page).
export function confirms(first, second) {
  if (second.detail > 1) return false;
  if (second.detail === 1 && second.pointerDowns === first.pointerDowns) return false;
  const after = second.at - first.at;
  return after >= SECOND_PRESS_MS && after <= CONFIRM_MS;
}

// `announce(lines)` reads the control's new text out.
export function createSecondPress(announce) {
  let pending = null;  // {button, text, press, timers}
  let pointerDowns = 0;

  window.addEventListener("pointerdown", () => { ++pointerDowns; }, true);
  // Registered before the page's key listener: a held Enter's key repeat
  // never presses the control again.
  window.addEventListener("keydown", (event) => {
    if (event.repeat && pending !== null && event.target instanceof Node && pending.button.contains(event.target)) {
      event.preventDefault();
    }
  }, true);

  function clear() {
    if (pending === null) return;
    for (const timer of pending.timers) clearTimeout(timer);
    pending.button.textContent = pending.text;
    pending.button.classList.remove("confirm", "armed");
    pending = null;
  }

  // A press of `button` (its click event): the first shows `confirmText`,
  // a second that confirms it runs `action`; one too soon changes nothing.
  function press(button, event, confirmText, action) {
    const now = {at: event.timeStamp, detail: event.detail, pointerDowns};
    if (pending !== null && pending.button === button) {
      if (!confirms(pending.press, now)) return;
      clear();
      action();
      return;
    }
    clear();
    // Armed: from now on a press confirms (the control shows it).
    pending = {button, text: button.textContent, press: now,
               timers: [setTimeout(clear, CONFIRM_MS), setTimeout(() => button.classList.add("armed"), SECOND_PRESS_MS)]};
    button.textContent = confirmText;
    button.classList.add("confirm");
    announce([confirmText]);
  }

  return {press, clear};
}
