// The login form (for the first account, or one more), the restore of the
// remembered sessions at start, what opening a session does, and leaving it.
import { onEvent } from '../core/bridge.js';
import { AuthService, FeedService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { subscribeToEvents } from './events.js';
import { forgetAccount } from '../core/account-change.js';
import { loadAccountListsAfterSettings, loadAccountSettings, loadWebAppBase } from '../tabs/settings.js';
import { byId, showAnew } from '../core/dom.js';
import { elements, state } from '../core/state.js';
import { switchTab } from '../core/tabs.js';

const LAST_HANDLE_KEY = 'lastHandle';
// What the page says when it is loaded anew after the session ended.
const SESSION_END_NOTE_KEY = 'sessionEndNote';

// The saved feeds' read under way, which the keys that open one wait for.
let savedFeedsLoading = Promise.resolve();
export const savedFeedsLoaded = () => savedFeedsLoading;

function loadSavedFeeds() {
  savedFeedsLoading = FeedService.GetSavedFeeds().then((feeds) => {
    state.savedFeeds = feeds ?? [];
  }, () => {
    // The list stays as it was.
  });
  return savedFeedsLoading;
}

function showApp() {
  elements.loginSection.classList.add('hidden');
  byId('btn-cancel-add-account').classList.add('hidden');
  showAnew(elements.appSections);
  showAnew(elements.mainNav);
  state.isAppReady = true;
}

// After a login with an e-mail address the page does not know the handle:
// the session in use names it.
async function learnHandle(identifier) {
  if (!identifier.includes('@') || identifier.startsWith('@')) return;
  try {
    const handle = await AuthService.CurrentHandle();
    if (handle) {
      state.loggedInHandle = handle;
      state.currentHandle = handle;
    }
  } catch (error) {
    console.error('the session\'s handle could not be read:', error);
  }
}

// Everything a new session needs: the account's settings (muted words),
// read while the timeline's first page is (shown once they are known); then
// what only the other tabs and keys need (saved feeds, muted and blocked
// accounts), so that the first page shares the server with as little as
// can wait.
async function openSession({ webAppBase = true } = {}) {
  showApp();
  const reading = [loadAccountSettings(), webAppBase && loadWebAppBase()];
  await switchTab('timeline');
  await Promise.all([...reading, loadSavedFeeds(), loadAccountListsAfterSettings()]);
}

// The page turns to another signed-in account: nothing of the one it showed
// stays (lists, caches, dialogs), and the new one opens on its timeline.
export async function openAccount(handle) {
  // First, so that a dialog closing gives the focus back to none of its items.
  forgetAccount();
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  state.loggedInHandle = handle;
  state.currentHandle = handle;
  // The web app's address is the program's, the same for every account.
  await openSession({ webAppBase: false });
}

// The login form over the open session, to sign in one account more; its
// Cancel button (or Esc) goes back to the session as it was.
export function showLoginToAdd() {
  elements.appSections.classList.add('hidden');
  elements.mainNav.classList.add('hidden');
  elements.loginSection.classList.remove('hidden');
  byId('btn-cancel-add-account').classList.remove('hidden');
  const identifier = document.getElementById('identifier');
  identifier.value = '';
  document.getElementById('appPassword').value = '';
  identifier.focus();
  announce('Adicionar conta: entre com o handle e a senha de aplicativo da outra conta.');
}

const addingAccount = () => state.isAppReady && !elements.loginSection.classList.contains('hidden');

function cancelAdding() {
  if (!addingAccount()) return;
  showApp();
  announce('Adição de conta cancelada.');
  switchTab(state.currentTab);
}

// What the account server's refusals of a login mean to the user.
const LOGIN_REFUSALS = {
  AuthenticationRequired: 'Identificador ou senha incorretos.',
  AuthFactorTokenRequired: 'A conta pede um código de confirmação: use uma senha de aplicativo.',
};

async function onLoginSubmit(event) {
  event.preventDefault();
  announce('Iniciando login, aguarde...');
  const identifier = document.getElementById('identifier').value;
  const password = document.getElementById('appPassword').value;
  const remember = document.getElementById('remember-me').checked;
  try {
    await AuthService.Login(identifier, password, remember);
  } catch (error) {
    sayFailure('Erro no login', error, LOGIN_REFUSALS);
    return;
  }
  if (addingAccount()) forgetAccount();
  state.loggedInHandle = identifier;
  state.currentHandle = identifier;
  localStorage.setItem(LAST_HANDLE_KEY, identifier);
  document.getElementById('appPassword').value = '';
  announceAssertive('Login efetuado.');
  await learnHandle(identifier);
  await openSession();
}

// Nothing of the account may stay in the page (lists, caches, drafts): it is
// loaded anew, and its start says why the login form is back.
export function leaveSession(note) {
  sessionStorage.setItem(SESSION_END_NOTE_KEY, note);
  window.location.reload();
}

// After an account left the program: the page goes on with the account now
// active and says `said(handle)`, else it goes back to the login form, which
// says `note`.
export async function goOnOrLeave(said, note) {
  // Nothing more is asked for the account that left, and no answer meant for
  // it lands, while the one now active is looked up.
  forgetAccount();
  let next = '';
  try {
    next = await AuthService.CurrentHandle();
  } catch {
    next = '';
  }
  if (!next) {
    leaveSession(note);
    return;
  }
  await openAccount(next);
  announceAssertive(said(next));
}

// The account server no longer renews the active account's session.
function onSessionEnded(handle) {
  const ended = typeof handle === 'string' ? handle : '';
  if (ended) localStorage.setItem(LAST_HANDLE_KEY, ended);
  return goOnOrLeave((next) => `A sessão de @${ended} expirou. Agora na conta @${next}.`,
    'Sua sessão expirou. Entre de novo.');
}

export function initLogin() {
  elements.loginForm.addEventListener('submit', onLoginSubmit);
  byId('btn-cancel-add-account').addEventListener('click', cancelAdding);
  elements.loginSection.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && addingAccount()) {
      event.preventDefault();
      cancelAdding();
    }
  });
  onEvent('session_ended', onSessionEnded);
  subscribeToEvents();
}

// Read once: a later start of the page says it no more.
function takeSessionEndNote() {
  const note = sessionStorage.getItem(SESSION_END_NOTE_KEY);
  sessionStorage.removeItem(SESSION_END_NOTE_KEY);
  return note;
}

// Whether the user is already typing in one of the login form's fields (the
// window shows the form while the page's scripts still load).
function typingInLoginForm() {
  const active = document.activeElement;
  return active !== document.body && elements.loginForm.contains(active);
}

export async function restoreOnStartup() {
  const sessionEndNote = takeSessionEndNote();
  if (!typingInLoginForm()) {
    window.focus();
    document.body.focus();
    const lastHandle = localStorage.getItem(LAST_HANDLE_KEY);
    const identifier = document.getElementById('identifier');
    if (lastHandle && !identifier.value) {
      identifier.value = lastHandle;
      identifier.focus();
    }
  }

  let handle = '';
  try {
    handle = await AuthService.RestoreSession();
  } catch {
    handle = '';
  }
  if (!handle) {
    announce(sessionEndNote ?? 'Pronto para login.');
    return;
  }
  state.loggedInHandle = handle;
  state.currentHandle = handle;
  announceAssertive('Sessão restaurada.');
  await openSession();
}
