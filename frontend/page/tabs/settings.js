// The settings tab: the page's own preferences (local storage, read at
// start and applied on save), the account's settings (read once a session is
// open, and never written back unread), the muted and blocked accounts with
// their undo, and the account's self-labels.
import { AppService, ModerationService, SocialService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { confirmDialog } from '../core/dialogs.js';
import { byId, el } from '../core/dom.js';
import { lists, state } from '../core/state.js';
import { respeakAll } from '../core/spoken.js';
import { switchTab } from '../core/tabs.js';
import { initTemplateSettings, loadSpokenTemplates } from './template-settings.js';

// The network's web app, for copied post addresses: the native setting
// (AppService.GetWebAppBase), read when a session opens; the setting's
// default stands until then.
const DEFAULT_WEB_APP = 'https://bsky.app';
let webApp = DEFAULT_WEB_APP;

// Asked once when a session opens, so that a copy needs no wait.
export async function loadWebAppBase() {
  try {
    const base = await AppService.GetWebAppBase();
    if (typeof base === 'string' && /^https?:\/\//.test(base)) webApp = base.replace(/\/+$/, '');
  } catch {
    // The default stays.
  }
}

export const webAppBaseNow = () => webApp;


// The page settings kept in local storage, each shown by a select and held
// in the state property of the same name.
const PAGE_FORMATS = [
  { key: 'dateFormat', select: 'date-format-select', values: ['relative', 'exact'] },
  { key: 'nameDisplayFormat', select: 'name-display-format-select', values: ['name', 'nameAndHandle', 'handle'] },
  { key: 'notificationFormat', select: 'notification-format-select', values: ['combined', 'individual'] },
];
const THEMES = ['system', 'light', 'dark'];
const FILTER_LABELS = ['porn', 'sexual', 'graphic-media', 'gore', 'spam'];
const VISIBILITIES = [['hide', 'Ocultar'], ['warn', 'Avisar'], ['show', 'Mostrar']];

const storedChoice = (key, values) => {
  const value = localStorage.getItem(key);
  return values.includes(value) ? value : values[0];
};

const systemPrefersDark = () => window.matchMedia?.('(prefers-color-scheme: dark)').matches === true;

// The stored look: the dark-mode toggle's last choice wins; without one, the
// settings' theme ("dark", "light", or "system" to follow the desktop).
export function applyStoredTheme() {
  const darkMode = localStorage.getItem('darkMode');
  const theme = storedChoice('theme', THEMES);
  const dark = darkMode === 'true' || darkMode === 'false'
    ? darkMode === 'true' : theme === 'dark' || (theme === 'system' && systemPrefersDark());
  document.body.classList.toggle('dark-mode', dark);
}

// Ctrl+Shift+E: the other theme, kept for the next start.
export function toggleDarkMode() {
  const dark = document.body.classList.toggle('dark-mode');
  localStorage.setItem('darkMode', dark ? 'true' : 'false');
  announceAssertive(dark ? 'Modo Escuro ativado' : 'Modo Claro ativado');
}

// At start: the stored page settings into the state and the form.
export function loadPageSettings() {
  const themeSelect = byId('theme-select');
  if (themeSelect) themeSelect.value = storedChoice('theme', THEMES);
  for (const { key, select, values } of PAGE_FORMATS) {
    state[key] = storedChoice(key, values);
    const control = byId(select);
    if (control) control.value = state[key];
  }
  loadSpokenTemplates();
}

// Whether the account settings have been read in this session; nothing may
// write them back before.
let accountSettingsRead = false;

export function renderMutedWords() {
  const list = byId('muted-words-list');
  if (!list) return;
  list.replaceChildren(...state.mutedWordsCache.map((word, index) => el('li', { className: 'settings-row' },
    el('span', {}, word),
    el('button', { type: 'button', 'aria-label': `Remover ${word}`, dataset: { index: String(index) } }, 'Remover'))));
}

function removeMutedWord(index) {
  const word = state.mutedWordsCache[index];
  if (word === undefined) return;
  state.mutedWordsCache.splice(index, 1);
  renderMutedWords();
  announce(`Palavra ${word} removida da lista. Lembre-se de salvar.`);
}

function addMutedWord() {
  const input = byId('muted-word-input');
  const word = input.value.trim();
  if (!word || state.mutedWordsCache.includes(word)) return;
  state.mutedWordsCache.push(word);
  input.value = '';
  renderMutedWords();
  announce(`Palavra ${word} adicionada à lista. Lembre-se de salvar.`);
}

// One row per label, the label's visibility chosen ("hide" when the account
// has none for it; a later filter for the same label wins).
export function renderContentFilters(container, filters) {
  const visibility = new Map((filters ?? []).map((filter) => [filter.label, filter.visibility]));
  container.replaceChildren(...FILTER_LABELS.map((label) => {
    const select = el('select', { className: 'content-filter-select', dataset: { label }, 'aria-label': label },
      ...VISIBILITIES.map(([value, text]) => el('option', { value }, text)));
    select.value = VISIBILITIES.some(([value]) => value === visibility.get(label)) ? visibility.get(label) : 'hide';
    return el('div', { className: 'settings-row' }, el('b', {}, label), select);
  }));
}

// The muted or blocked accounts, each with its undo button.
const ACCOUNT_LISTS = {
  muted: {
    container: 'muted-users-list', read: () => ModerationService.GetMutes(''), none: 'Nenhum usuário silenciado.',
    buttonClass: 'btn-unmute', buttonText: 'Dessilenciar', title: 'Desmutar Usuário',
    question: (handle) => `Deseja dessilenciar @${handle}?`, undo: (did) => ModerationService.UnmuteActor(did),
    done: (handle) => `@${handle} dessilenciado.`,
  },
  blocked: {
    container: 'blocked-users-list', read: () => ModerationService.GetBlocks(''), none: 'Nenhum usuário bloqueado.',
    buttonClass: 'btn-unblock', buttonText: 'Desbloquear', title: 'Desbloquear Usuário',
    question: (handle) => `Deseja desbloquear @${handle}?`, undo: (did) => ModerationService.UnblockActor(did),
    done: (handle) => `@${handle} desbloqueado.`,
  },
  followedClosely: {
    container: 'activity-subscriptions-list', read: () => SocialService.GetActivitySubscriptions(''),
    none: 'Você não recebe avisos das publicações de nenhuma conta.',
    buttonClass: 'btn-stop-activity-subscription', buttonText: 'Não avisar mais', title: 'Avisos de publicação',
    question: (handle) => `Deixar de receber avisos das publicações de @${handle}?`,
    undo: (did) => SocialService.SetActivitySubscription(did, ''),
    done: (handle) => `Você não receberá mais avisos das publicações de @${handle}.`,
  },
};

function showAccounts(kind, profiles) {
  const list = ACCOUNT_LISTS[kind];
  const container = byId(list.container);
  if (profiles.length === 0) {
    container.replaceChildren(el('p', {}, list.none));
    return;
  }
  container.replaceChildren(...profiles.map(({ did, handle }) => el('div', { className: 'settings-row' },
    el('span', {}, `@${handle}`),
    el('button', { type: 'button', className: list.buttonClass, dataset: { did, handle } }, list.buttonText))));
}

async function undoAccount(kind, button) {
  const list = ACCOUNT_LISTS[kind];
  const { did, handle } = button.dataset;
  if (!await confirmDialog(list.question(handle), list.title)) return;
  try {
    await list.undo(did);
  } catch (error) {
    // The row stays: the account is still muted or blocked.
    console.error(`undoing the ${kind} account failed:`, error);
    return;
  }
  announceAssertive(list.done(handle));
  const container = byId(list.container);
  button.closest('.settings-row')?.remove();
  if (!container.querySelector('.settings-row')) showAccounts(kind, []);
}

function showPreferences(preferences) {
  state.mutedWordsCache = (preferences?.mutedWords ?? [])
    .map((word) => (typeof word === 'string' ? word : word?.value ?? ''))
    .filter((word) => word !== '');
  state.adultContentCache = preferences?.adultContentEnabled === true;
  byId('setting-adult-content').checked = state.adultContentCache;
  renderMutedWords();
  if (preferences?.threadSort) byId('thread-sort-select').value = preferences.threadSort;
  byId('setting-prioritize-followed').checked = preferences?.threadPrioritizeFollowed === true;
  renderContentFilters(byId('content-filters-list'), preferences?.contentFilters ?? []);
}

// The account's settings into the caches and the form; null once they
// came, else why they did not.
async function readAccountSettings() {
  try {
    showPreferences(await SocialService.GetPreferences());
    accountSettingsRead = true;
    return null;
  } catch (error) {
    return error;
  }
}

// The read of the account's settings under way (muted words, adult
// content), which lists wait for before they show posts.
let accountSettingsLoading = Promise.resolve();
export const accountSettingsLoaded = () => accountSettingsLoading;

// When a session opens: the account's settings; its muted and blocked
// accounts follow (loadAccountLists). A failure stops the rest.
export function loadAccountSettings() {
  accountSettingsRead = false;
  accountSettingsLoading = readAccountSettings().then((failure) => {
    if (failure) sayFailure('Erro ao carregar configurações', failure);
  });
  return accountSettingsLoading;
}

// The muted and blocked accounts of the settings tab, once the account's
// settings were read.
export async function loadAccountListsAfterSettings() {
  await accountSettingsLoading;
  if (accountSettingsRead) await loadAccountLists();
}

async function loadAccountLists() {
  try {
    for (const kind of Object.keys(ACCOUNT_LISTS)) {
      const result = await ACCOUNT_LISTS[kind].read();
      showAccounts(kind, result?.profiles ?? []);
    }
    lists.settings.loaded = true;
  } catch (error) {
    sayFailure('Erro ao carregar configurações', error);
  }
}

// The page settings take effect at once: the theme now, the formats in the
// items built from now on (the current items' summaries now; the timeline,
// the one tab kept across visits, is rebuilt when it next shows).
function savePageSettings() {
  const theme = byId('theme-select').value;
  localStorage.setItem('theme', theme);
  // The saved theme is what the next start shows, until the dark-mode key
  // is toggled again.
  localStorage.removeItem('darkMode');
  applyStoredTheme();
  let changed = false;
  for (const { key, select } of PAGE_FORMATS) {
    const value = byId(select).value;
    changed ||= state[key] !== value;
    state[key] = value;
    localStorage.setItem(key, value);
  }
  if (changed) lists.timeline.loaded = false;
  respeakAll();
}

const chosenFilters = () => [...document.querySelectorAll('.content-filter-select')]
  .map((select) => ({ labelerDid: '', label: select.getAttribute('data-label'), visibility: select.value }));

async function onSettingsSubmit(event) {
  event.preventDefault();
  savePageSettings();
  // Never over settings that were not read: they are read now, and the
  // user checks them before saving.
  if (!accountSettingsRead) {
    if (!await readAccountSettings()) {
      announceAssertive('As configurações da conta foram carregadas agora. Confira e salve de novo.');
      loadAccountLists();
    } else {
      announceAssertive('Erro ao salvar configurações: as configurações da conta não puderam ser lidas.');
    }
    return;
  }
  announce('Salvando configurações...');
  const adult = byId('setting-adult-content').checked;
  try {
    await SocialService.UpdateAllPreferences({
      sort: byId('thread-sort-select')?.value ?? 'newest', adultContentEnabled: adult,
      mutedWords: state.mutedWordsCache, filters: chosenFilters(),
    });
  } catch (error) {
    sayFailure('Erro ao salvar configurações', error);
    return;
  }
  state.adultContentCache = adult;
  announceAssertive('Configurações salvas com sucesso!');
  switchTab('timeline');
}

async function applySelfLabel(label) {
  announce(`Aplicando rótulo de conteúdo "${label}"...`);
  try {
    await SocialService.AddSelfLabel(label);
    announceAssertive(`Rótulo "${label}" aplicado à sua conta com sucesso.`);
  } catch (error) {
    sayFailure('Erro ao aplicar rótulo', error);
  }
}

export function initSettings() {
  initTemplateSettings();
  const form = byId('settings-form');
  if (!form) return;
  form.addEventListener('submit', onSettingsSubmit);
  byId('btn-add-muted-word').addEventListener('click', addMutedWord);
  // The word field belongs to a form of its own (outside the settings
  // form), so Enter in the field adds the word and does not save the
  // settings.
  byId('muted-word-form').addEventListener('submit', (event) => {
    event.preventDefault();
    addMutedWord();
  });
  byId('muted-words-list').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-index]');
    if (button) removeMutedWord(Number(button.dataset.index));
  });
  for (const kind of Object.keys(ACCOUNT_LISTS)) {
    byId(ACCOUNT_LISTS[kind].container).addEventListener('click', (event) => {
      const button = event.target.closest(`.${ACCOUNT_LISTS[kind].buttonClass}`);
      if (button) undoAccount(kind, button);
    });
  }
  for (const button of form.querySelectorAll('.btn-self-label')) {
    button.addEventListener('click', () => applySelfLabel(button.getAttribute('data-label')));
  }
}
