// The text a screen reader speaks for a post item (its aria-label): its
// kind's template filled from its data attributes. A post hidden for a
// muted word speaks its visible warning until the user chooses to show it:
// speaking the hidden text would defeat the muting.
import { postFields, postKind } from '../core/format.js';
import { spokenText } from '../core/spoken.js';

export const mutedWarning = (word) => `Post ocultado por conter uma palavra silenciada (${word}).`;

// The item's template kind and fields (core/spoken.js).
export function describePost(element) {
  const attr = (name) => element.getAttribute(`data-${name}`);
  const description = { kind: postKind(attr), fields: postFields(attr) };
  if (element.hasAttribute('data-muted-word')) description.fixed = mutedWarning(element.getAttribute('data-muted-word'));
  return description;
}

export function buildSpokenSummary(element) {
  const { kind, fields, fixed } = describePost(element);
  return fixed ?? spokenText(kind, fields);
}

export function refreshSummary(element) {
  element.setAttribute('aria-label', buildSpokenSummary(element));
}
