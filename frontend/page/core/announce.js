// Spoken feedback: the live regions for engines that read them, and the
// shell's native announcer for those that do not (WebKitGTK with Orca).
import { dropWaitingSpeech, playSound, speak } from './bridge.js';
import { spokenLine } from './format.js';

// Every announcement is one line (it may carry text from the network).
function setRegion(id, text, assertive) {
  const region = document.getElementById(id);
  if (!region) return;
  const line = spokenLine(text);
  region.textContent = line;
  speak(line, assertive);
}

// Progress and neutral results.
export function announce(text) {
  setRegion('a11y-announcer', text, false);
}

// Completed actions and errors.
export function announceAssertive(text) {
  setRegion('a11y-assertive', text, true);
}

// A list that has nothing more to give: said, with its sound.
export function announceEndOfList(text) {
  playSound('end-of-list');
  announce(text);
}

// The polite announcements not yet spoken are dropped (a long reading the
// user has cut short). The live region keeps its last text.
export function dropWaitingAnnouncements() {
  dropWaitingSpeech();
}
