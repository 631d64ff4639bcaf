// The page's own preferences read at start, and the account settings read
// once a session is open.
import { call } from './bridge.js';
import { announceAssertive } from './announce.js';
import { state } from './state.js';

// The network's web app, for copied post addresses: the native setting
// (AppService.GetWebAppBase), read when a session opens; the setting's
// default stands until then.
const DEFAULT_WEB_APP = 'https://bsky.app';
let webApp = DEFAULT_WEB_APP;

// Asked once when a session opens, so that a copy needs no wait.
export async function loadWebAppBase() {
  try {
    const base = await call('AppService', 'GetWebAppBase');
    if (typeof base === 'string' && /^https?:\/\//.test(base)) webApp = base.replace(/\/+$/, '');
  } catch {
    // The default stays.
  }
}

export const webAppBaseNow = () => webApp;

// The stored look: the dark-mode toggle's last choice wins; without one, the
// settings' theme ("dark", "light", or "system" to follow the desktop).
export function applyStoredTheme() {
  const darkMode = localStorage.getItem('darkMode');
  const theme = localStorage.getItem('theme');
  let dark = false;
  if (darkMode === 'true' || darkMode === 'false') dark = darkMode === 'true';
  else if (theme === 'dark') dark = true;
  else if (theme === 'system' || theme === null) dark = window.matchMedia?.('(prefers-color-scheme: dark)').matches === true;
  document.body.classList.toggle('dark-mode', dark);

  const dateFormat = localStorage.getItem('dateFormat');
  if (dateFormat === 'relative' || dateFormat === 'exact') state.dateFormat = dateFormat;
  const nameFormat = localStorage.getItem('nameDisplayFormat');
  if (['name', 'nameAndHandle', 'handle'].includes(nameFormat)) state.nameDisplayFormat = nameFormat;
  const notificationFormat = localStorage.getItem('notificationFormat');
  if (notificationFormat === 'combined' || notificationFormat === 'individual') {
    state.notificationFormat = notificationFormat;
  }
}

// Whether the account settings have been read in this session; nothing may
// write them back before.
export const accountSettings = { read: false };

export async function loadAccountSettings() {
  try {
    const preferences = await call('SocialService', 'GetPreferences');
    state.mutedWordsCache = (preferences?.mutedWords ?? [])
      .map((word) => (typeof word === 'string' ? word : word?.value ?? ''))
      .filter((word) => word !== '');
    state.adultContentCache = preferences?.adultContentEnabled === true;
    accountSettings.read = true;
  } catch (error) {
    console.error('account settings load failed:', error);
    announceAssertive('Erro ao carregar configurações da conta.');
  }
}
