// SPDX-License-Identifier: MIT
// The choices the browser keeps from one visit to the next: the picture's
// size ("fit" unless "whole" was chosen) and the sound (on unless turned
// off). `storage` is localStorage, or null where the browser keeps none.
const SIZE_KEY = "spredix.size";
const SOUND_KEY = "spredix.sound";

function read(storage, key) {
  try {
    return storage ? storage.getItem(key) : null;
  } catch (e) {
    return null;  // storage refused: the default
  }
}

function write(storage, key, value) {
  try {
    if (storage) storage.setItem(key, value);
  } catch (e) { /* not kept */ }
}

export const storedSize = (storage) => (read(storage, SIZE_KEY) === "whole" ? "whole" : "fit");
export const storeSize = (storage, size) => write(storage, SIZE_KEY, size);
export const storedSound = (storage) => read(storage, SOUND_KEY) !== "off";
export const storeSound = (storage, on) => write(storage, SOUND_KEY, on ? "on" : "off");

// localStorage, or null where reading it throws (storage blocked).
export function browserStorage() {
  try {
    return window.localStorage;
  } catch (e) {
    return null;
  }
}
