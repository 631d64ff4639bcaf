// Spoken feedback: the live regions for engines that read them, and the
// shell's native announcer for those that do not (WebKitGTK with Orca).
import { speak } from './bridge.js';

function setRegion(id, text, assertive) {
  const region = document.getElementById(id);
  if (!region) return;
  region.textContent = text;
  speak(text, assertive);
}

// Progress and neutral results.
export function announce(text) {
  setRegion('a11y-announcer', text, false);
}

// Completed actions and errors.
export function announceAssertive(text) {
  setRegion('a11y-assertive', text, true);
}
