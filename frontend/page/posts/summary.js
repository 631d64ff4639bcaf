// The text a screen reader speaks for a post item (its aria-label). A post
// hidden for a muted word speaks its visible warning until the user chooses
// to show it: speaking the hidden text would defeat the muting.
import { spokenSummary } from '../core/format.js';

export const mutedWarning = (word) => `Post ocultado por conter uma palavra silenciada (${word}).`;

export function buildSpokenSummary(element) {
  if (element.hasAttribute('data-muted-word')) {
    return mutedWarning(element.getAttribute('data-muted-word'));
  }
  return spokenSummary((name) => element.getAttribute(`data-${name}`));
}

export function refreshSummary(element) {
  element.setAttribute('aria-label', buildSpokenSummary(element));
}
