// The text a screen reader speaks for a post item (its aria-label). A post
// hidden for a muted word speaks its visible warning until the user chooses
// to show it: speaking the hidden text would defeat the muting.
//
// In the thread dialog an item also carries its place in the thread
// (data-thread-place, "Nível 2, resposta a @bob.test"), said first; the
// place names whom the post answers, so the summary's own "Em resposta a"
// is left out there.
import { spokenLine, spokenSummary } from '../core/format.js';

export const mutedWarning = (word) => `Post ocultado por conter uma palavra silenciada (${word}).`;

const SAID_BY_THE_PLACE = new Set(['reply-to', 'root-author']);

export function buildSpokenSummary(element) {
  const place = element.getAttribute('data-thread-place');
  let summary;
  if (element.hasAttribute('data-muted-word')) {
    summary = mutedWarning(element.getAttribute('data-muted-word'));
  } else {
    summary = spokenSummary((name) => (place && SAID_BY_THE_PLACE.has(name)
      ? null : element.getAttribute(`data-${name}`)));
  }
  return place ? spokenLine(`${place}: ${summary}`) : summary;
}

export function refreshSummary(element) {
  element.setAttribute('aria-label', buildSpokenSummary(element));
}
