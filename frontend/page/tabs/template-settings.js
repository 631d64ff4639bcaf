// The settings' "Leitura dos itens": one template per kind of item, each
// with a preview read from an item loaded now and its "Restaurar padrão".
// The templates live in the page's local storage (inside the program's data
// folder, so they outlast restarts and changes of account) under one key,
// kind → template, a kind absent speaking its default. A save takes the
// whole batch or nothing.
import { announceAssertive } from '../core/announce.js';
import { byId, el } from '../core/dom.js';
import { describeItem, respeakAll, spokenItems, spokenText } from '../core/spoken.js';
import {
  checkBatch, defaultTemplate, kindLabel, TEMPLATE_KINDS, templateFor, templatesInUse, usableTemplates, useTemplates,
  validateTemplate,
} from '../core/spoken-templates.js';

export const TEMPLATES_KEY = 'spokenTemplates';

const inputOf = (kind) => byId(`template-${kind}`);

// At start, before any item is built: the stored templates in use.
export function loadSpokenTemplates() {
  useTemplates(usableTemplates(localStorage.getItem(TEMPLATES_KEY)));
}

function store(templates) {
  localStorage.setItem(TEMPLATES_KEY, JSON.stringify(templates));
  useTemplates(templates);
  respeakAll();
}

function showProblem(kind, problem) {
  const input = inputOf(kind);
  const note = byId(`template-${kind}-problem`);
  if (!input || !note) return;
  note.textContent = problem ?? '';
  note.hidden = !problem;
  if (problem) input.setAttribute('aria-invalid', 'true');
  else input.removeAttribute('aria-invalid');
}

// The first item loaded now of each kind that speaks its template (a post
// hidden by a muted word says its warning, and is passed over).
function samplesByKind() {
  const samples = new Map();
  for (const item of spokenItems()) {
    const description = describeItem(item);
    if (!description || description.fixed || samples.has(description.kind)) continue;
    samples.set(description.kind, description.fields);
    if (samples.size === TEMPLATE_KINDS.length) break;
  }
  return samples;
}

function showPreview(kind, samples) {
  const preview = byId(`template-${kind}-preview`);
  const input = inputOf(kind);
  if (!preview || !input) return;
  const problem = validateTemplate(kind, input.value);
  if (problem) {
    preview.value = `Sem prévia: ${problem}`;
  } else if (!samples.has(kind)) {
    preview.value = 'Nenhum item deste tipo carregado agora. Abra uma aba que tenha um para ver a prévia.';
  } else {
    preview.value = spokenText(kind, samples.get(kind), input.value);
  }
}

export function refreshPreviews() {
  const samples = samplesByKind();
  for (const { kind } of TEMPLATE_KINDS) showPreview(kind, samples);
}

function saveTemplates(event) {
  event.preventDefault();
  const batch = Object.fromEntries(TEMPLATE_KINDS.map(({ kind }) => [kind, inputOf(kind)?.value ?? templateFor(kind)]));
  const { kind, error, kept } = checkBatch(batch);
  for (const each of TEMPLATE_KINDS) showProblem(each.kind, null);
  if (error) {
    // Nothing of the batch is kept: the stored templates stay as they were.
    showProblem(kind, error);
    inputOf(kind)?.focus();
    announceAssertive(`Modelo de ${kindLabel(kind)} recusado: ${error} Nada foi salvo.`);
    return;
  }
  store(kept);
  refreshPreviews();
  announceAssertive('Modelos de leitura salvos.');
}

function restoreDefault(kind) {
  const input = inputOf(kind);
  if (input) input.value = defaultTemplate(kind);
  const kept = templatesInUse();
  delete kept[kind];
  store(kept);
  showProblem(kind, null);
  refreshPreviews();
  announceAssertive(`Modelo padrão restaurado: ${kindLabel(kind)}.`);
}

function kindRow(entry) {
  const { kind, label, fields } = entry;
  const id = `template-${kind}`;
  const input = el('input', {
    type: 'text', id, className: 'template-input', spellcheck: false, autocomplete: 'off',
    dataset: { kind }, 'aria-describedby': `${id}-problem ${id}-fields`,
  });
  input.value = templateFor(kind);
  input.addEventListener('input', () => showPreview(kind, samplesByKind()));
  const restore = el('button', {
    type: 'button', className: 'btn-restore-template', dataset: { kind }, 'aria-label': `Restaurar padrão: ${label}`,
  }, 'Restaurar padrão');
  restore.addEventListener('click', () => restoreDefault(kind));
  const problem = el('p', { id: `${id}-problem`, className: 'template-problem' });
  problem.hidden = true;
  const preview = el('textarea', { id: `${id}-preview`, className: 'template-preview', rows: 2 });
  preview.readOnly = true;
  return el('div', { className: 'template-row' },
    el('label', { htmlFor: id }, `${label}:`), input, restore, problem,
    el('p', { id: `${id}-fields`, className: 'small' }, 'Campos: ', fields.map(([name]) => `{${name}}`).join(', ')),
    el('label', { htmlFor: `${id}-preview` }, `Prévia (${label}):`), preview);
}

// What each field holds, once per set of fields.
function fieldGuide() {
  const seen = new Set();
  const groups = [];
  for (const { label, fields } of TEMPLATE_KINDS) {
    const fresh = fields.filter(([name, help]) => !seen.has(`${name}\n${help}`));
    fresh.forEach(([name, help]) => seen.add(`${name}\n${help}`));
    if (fresh.length > 0) {
      groups.push(el('li', {}, el('strong', {}, label), ': ',
        fresh.map(([name, help]) => `{${name}}: ${help}`).join('; '), '.'));
    }
  }
  return el('details', { className: 'template-guide' },
    el('summary', {}, 'O que cada campo diz'), el('ul', {}, ...groups));
}

export function initTemplateSettings() {
  const form = byId('spoken-templates-form');
  const list = byId('spoken-templates-list');
  if (!form || !list) return;
  list.replaceChildren(fieldGuide(), ...TEMPLATE_KINDS.map(kindRow));
  form.addEventListener('submit', saveTemplates);
  // What is loaded changes while the tab is away: the previews are read
  // again whenever the focus comes into the settings.
  byId('panel-settings')?.addEventListener('focusin', refreshPreviews);
  refreshPreviews();
}
