// The login form and the restore of a remembered session at start.
import { call } from './bridge.js';
import { announce, announceAssertive } from './announce.js';
import { subscribeToEvents } from './events.js';
import { elements, state } from './state.js';

const LAST_HANDLE_KEY = 'lastHandle';

async function loadSavedFeeds() {
  try {
    const feeds = await call('FeedService', 'GetSavedFeeds');
    state.savedFeeds = feeds ?? [];
  } catch {
    // The list stays as it was.
  }
}

function showTimeline() {
  document.getElementById('panel-timeline')?.focus();
}

function openSession(handle) {
  state.loggedInHandle = handle;
  state.currentHandle = handle;
}

function showApp() {
  elements.loginSection.classList.add('hidden');
  elements.appSections.classList.remove('hidden');
  elements.mainNav.classList.remove('hidden');
  state.isAppReady = true;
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
  openSession(identifier);
  localStorage.setItem(LAST_HANDLE_KEY, identifier);
  announceAssertive('Login efetuado.');
  showApp();
  await loadSavedFeeds();
  showTimeline();
}

export function initLogin() {
  elements.loginForm.addEventListener('submit', onLoginSubmit);
  subscribeToEvents();
}

export async function restoreOnStartup() {
  window.focus();
  document.body.focus();
  const lastHandle = localStorage.getItem(LAST_HANDLE_KEY);
  if (lastHandle) {
    const identifier = document.getElementById('identifier');
    identifier.value = lastHandle;
    identifier.focus();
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
  openSession(handle);
  announceAssertive('Sessão restaurada.');
  showApp();
  await loadSavedFeeds();
  showTimeline();
}
