// The text a screen reader speaks for a post item (its aria-label): its
// kind's template filled from its data attributes. A post hidden for a
// muted word speaks its visible warning until the user chooses to show it:
// speaking the hidden text would defeat the muting.
//
// In the thread dialog an item also carries its place in the thread
// (data-thread-place, "Nível 2, resposta a @bob.test"), said first; the
// place names whom the post answers, so the fields leave out the summary's
// own "Em resposta a".
import { postFields, postKind } from '../core/format.js';
import { describedText } from '../core/spoken.js';

export const mutedWarning = (word) => `Post ocultado por conter uma palavra silenciada (${word}).`;

const SAID_BY_THE_PLACE = new Set(['reply-to', 'root-author']);

// The item's template kind and fields, and its place in a thread as the lead
// (core/spoken.js).
export function describePost(element) {
  const attr = (name) => element.getAttribute(`data-${name}`);
  const place = attr('thread-place');
  const fieldAttr = place ? (name) => (SAID_BY_THE_PLACE.has(name) ? null : attr(name)) : attr;
  const description = { kind: postKind(attr), fields: postFields(fieldAttr) };
  if (place) description.lead = place;
  if (element.hasAttribute('data-muted-word')) description.fixed = mutedWarning(element.getAttribute('data-muted-word'));
  return description;
}

export const buildSpokenSummary = (element) => describedText(describePost(element));
