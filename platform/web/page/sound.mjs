// SPDX-License-Identifier: MIT
// The sound control: on or off, remembered; until the browser lets the
// page play (a click or a key on it), "click for sound".

// What a press on the control makes of the wish: a press on "click for
// sound" (wanted, not playing) is the gesture that lets it play.
export const wantedAfterPress = (wanted, playing) => !wanted || !playing;

// The control's label key and whether it shows as pressed and as waiting,
// for the sound's state ("running", "suspended" or "none").
export function soundLook(wanted, state) {
  const on = wanted && state === "running";
  return {label: !wanted ? "soundOff" : on ? "soundOn" : "sound", pressed: on, waiting: wanted && state === "suspended"};
}

// `web()`: the running program's backend, or null; `changed()` after a press.
export function createSound({button, storage, web, labels, changed, stored, store}) {
  let wanted = stored(storage);

  function show(backend) {
    const state = backend ? backend.state.sound : "none";
    button.hidden = !backend || !backend.setMuted;  // no sound in this browser
    const look = soundLook(wanted, state);
    button.setAttribute("aria-pressed", String(look.pressed));
    button.classList.toggle("waiting", look.waiting);
    button.textContent = labels()[look.label];
  }

  // What the control showed when it was pressed: the press that lets the
  // browser play may start the sound before its click arrives, and must
  // still mean "on". Registered before the program's own listener, which
  // resumes the sound at the same press.
  let playingAtPress = null;
  for (const type of ["pointerdown", "keydown"]) {
    window.addEventListener(type, (event) => {
      if (event.target !== button) return;
      const backend = web();
      playingAtPress = !!backend && backend.state.sound === "running";
    }, true);
  }

  function toggle() {
    const backend = web();
    const playing = playingAtPress ?? (!!backend && backend.state.sound === "running");
    playingAtPress = null;
    wanted = wantedAfterPress(wanted, playing);
    store(storage, wanted);
    if (backend && backend.setMuted) backend.setMuted(!wanted);
    changed();
  }

  return {show, toggle, wanted: () => wanted};
}
