// Items that speak through a template (spoken-templates.js) keep how to
// read their kind and fields, so that a changed template reaches the items
// on show at once, and the settings can preview a template on a real item.
import { spokenLine } from './format.js';
import { renderTemplate, templateFor } from './spoken-templates.js';
import { allLists } from './state.js';

// element → describe(): { kind, fields, fixed, lead }, fixed being what the
// item says whatever its template (a post hidden by a muted word), else
// absent, and lead what it says first (a post's place in a thread), else
// absent.
const describers = new WeakMap();

// What the template of `kind` says with `fields`, as one spoken line.
export const spokenText = (kind, fields, template = templateFor(kind)) =>
  spokenLine(renderTemplate(template, fields));

export const describeItem = (element) => describers.get(element)?.() ?? null;

// What a description says: its fixed text, else its template's; after its
// lead (a post's place in a thread), when it has one.
export function describedText({ kind, fields, fixed, lead }) {
  const said = fixed ?? spokenText(kind, fields);
  return lead ? spokenLine(`${lead}: ${said}`) : said;
}

// The element's spoken text (its aria-label) as its template says it now.
export function respeak(element) {
  const description = describeItem(element);
  if (description) element.setAttribute('aria-label', describedText(description));
}

export function speakBy(element, describe) {
  describers.set(element, describe);
  respeak(element);
  return element;
}

// Every item that speaks through a template: those in the page, in page
// order, then any that a list holds out of the page.
export function spokenItems() {
  const items = new Set([...document.querySelectorAll('[role="menuitem"]'),
    ...allLists().flatMap((list) => list.items)]);
  return [...items].filter((element) => describers.has(element));
}

export function respeakAll() {
  spokenItems().forEach(respeak);
}
