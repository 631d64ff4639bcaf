// The login form, the restore of a remembered session at start, and what
// opening a session does.
import { call } from './bridge.js';
import { announce, announceAssertive } from './announce.js';
import { subscribeToEvents, startRefreshTimer } from './events.js';
import { loadAccountSettings, loadWebAppBase } from './settings.js';
import { showAnew } from './dom.js';
import { elements, state } from './state.js';
import { switchTab } from './tabs.js';

const LAST_HANDLE_KEY = 'lastHandle';

async function loadSavedFeeds() {
  try {
    const feeds = await call('FeedService', 'GetSavedFeeds');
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
    const handle = await call('AuthService', 'CurrentHandle');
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

async function onLoginSubmit(event) {
  event.preventDefault();
  announce('Iniciando login, aguarde...');
  const identifier = document.getElementById('identifier').value;
  const password = document.getElementById('appPassword').value;
  const remember = document.getElementById('remember-me').checked;
  try {
    await call('AuthService', 'Login', identifier, password, remember);
  } catch (error) {
    announceAssertive('Erro no login: ' + error);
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

export function initLogin() {
  elements.loginForm.addEventListener('submit', onLoginSubmit);
  subscribeToEvents();
  startRefreshTimer();
}

// Whether the user is already typing in one of the login form's fields (the
// window shows the form while the page's scripts still load).
function typingInLoginForm() {
  const active = document.activeElement;
  return active !== document.body && elements.loginForm.contains(active);
}

export async function restoreOnStartup() {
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
    handle = await call('AuthService', 'RestoreSession');
  } catch {
    handle = '';
  }
  if (!handle) {
    announce('Pronto para login.');
    return;
  }
  state.loggedInHandle = handle;
  state.currentHandle = handle;
  announceAssertive('Sessão restaurada.');
  await openSession();
}
