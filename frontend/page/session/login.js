// The login form, the restore of a remembered session at start, what
// opening a session does, and leaving it.
import { onEvent } from '../core/bridge.js';
import { AuthService, FeedService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { confirmDialog } from '../core/dialogs.js';
import { subscribeToEvents } from './events.js';
import { loadAccountSettings, loadWebAppBase } from '../tabs/settings.js';
import { showAnew } from '../core/dom.js';
import { elements, state } from '../core/state.js';
import { switchTab } from '../core/tabs.js';

const LAST_HANDLE_KEY = 'lastHandle';
// What the page says when it is loaded anew after the session ended.
const SESSION_END_NOTE_KEY = 'sessionEndNote';

async function loadSavedFeeds() {
  try {
    const feeds = await FeedService.GetSavedFeeds();
    state.savedFeeds = feeds ?? [];
  } catch {
    // The list stays as it was.
  }
}

function showApp() {
  elements.loginSection.classList.add('hidden');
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

// Everything a new session needs, in order: the account's handle, its
// settings (muted words), its saved feeds; then the timeline.
async function openSession() {
  showApp();
  await Promise.all([loadAccountSettings(), loadSavedFeeds(), loadWebAppBase()]);
  switchTab('timeline');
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
function leaveSession(note) {
  sessionStorage.setItem(SESSION_END_NOTE_KEY, note);
  window.location.reload();
}

// "Sair da conta": after a confirmation, the session ends here and on the
// account server.
export async function signOut() {
  if (!state.isAppReady) return;
  const confirmed = await confirmDialog(`Sair da conta ${state.loggedInHandle}?`, 'Sair da conta');
  if (!confirmed) return;
  announce('Saindo da conta...');
  let serverEnded;
  try {
    serverEnded = await AuthService.Logout();
  } catch (error) {
    sayFailure('Erro ao sair da conta', error);
    return;
  }
  leaveSession(serverEnded ? 'Você saiu da conta.'
    : 'Você saiu da conta neste computador, mas o servidor não confirmou o fim da sessão.');
}

// The account server no longer renews the session.
function onSessionEnded(handle) {
  if (typeof handle === 'string' && handle) localStorage.setItem(LAST_HANDLE_KEY, handle);
  leaveSession('Sua sessão expirou. Entre de novo.');
}

export function initLogin() {
  elements.loginForm.addEventListener('submit', onLoginSubmit);
  document.getElementById('btn-sign-out').addEventListener('click', signOut);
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
