// Starts the real app for an accessibility test: its own WebKitWebDriver
// session (tests/e2e/lib/webdriver.mjs) and a fresh data folder.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { AppSession, REPO_ROOT } from '../../e2e/lib/webdriver.mjs';
import { requireDesktopSession } from './session.mjs';
import { pressKeys } from './accessibility-bus.mjs';

// An account server that refuses connections at once: a login fails
// without any network.
export const UNREACHABLE_SERVER = 'http://127.0.0.1:9';
export const NETWORK_STATE = process.env.LUMO_NET_STATE ?? path.join(REPO_ROOT, 'tests/net/state.json');

// Starts the app with an empty XDG_CONFIG_HOME; returns { app, stop }.
export async function startApp({ accountServer = UNREACHABLE_SERVER, env = {} } = {}) {
  requireDesktopSession('the app');
  const configHome = mkdtempSync(path.join(tmpdir(), 'lumo-a11y-config-'));
  let app;
  try {
    app = await AppSession.start({
      env: { XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: accountServer, ...env },
    });
  } catch (error) {
    rmSync(configHome, { recursive: true, force: true });
    throw error;
  }
  return {
    app,
    async stop() {
      try {
        await app.quit();
      } finally {
        rmSync(configHome, { recursive: true, force: true });
      }
    },
  };
}

// The local network's state (tests/net/up writes it), or null when the
// network has not been started.
export function networkState() {
  if (!existsSync(NETWORK_STATE)) return null;
  return JSON.parse(readFileSync(NETWORK_STATE, 'utf8'));
}

// Why a test that needs the local network is skipped, or false to run it:
// the full test run always starts the network; only a partial run may skip.
export function skipWithoutNetwork(network) {
  return network || process.env.LUMO_REQUIRE_NET
    ? false : `${NETWORK_STATE} is absent: start the local network with tests/net/up`;
}

// Fills the login form. The password goes to the page only, never to a log.
export async function fillLogin(app, identifier, password) {
  const identifierField = await app.find('#identifier');
  await app.click(identifierField);
  await app.type(identifierField, identifier);
  const passwordField = await app.find('#appPassword');
  await app.click(passwordField);
  await app.type(passwordField, password);
  return { identifierField, passwordField };
}

// Starts the program against `accountServer` and signs `user` in as a
// keyboard does (Return through XTest), until the first timeline page is
// heard. The session ({ app, stop }) and the speech mark taken before the
// Return.
export async function signInHeard(reader, user, { accountServer, env = {} }) {
  reader.speech.redact(user.password);
  const session = await startApp({ accountServer, env });
  await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
  await fillLogin(session.app, user.handle, user.password);
  await reader.speech.waitForQuiet();
  const signedIn = reader.speech.mark();
  await pressKeys('Return');
  await reader.speech.waitForSpeech(/Feed carregado com \d+ posts?\./, { after: signedIn, timeout: 30000 });
  return { session, signedIn };
}
