// The end of a session heard with Orca running, keys pressed as a keyboard
// presses them (XTest): Ctrl+Shift+Q asks, Return confirms and "Você saiu da
// conta." is heard; a session the account server no longer renews is heard
// as "Sua sessão expirou. Entre de novo." once the window is back at the
// login form. Run through tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount } from '../e2e/lib/accounts.mjs';
import { startAccountServerFront } from '../e2e/lib/account-server-front.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

// A fresh account signed in through `accountServer`, its timeline loaded and
// its first post heard.
async function signedIn(t, accountServer) {
  const user = await createAccount(network, 'leave');
  reader.speech.redact(user.password);
  const session = await startApp({ accountServer });
  t.after(() => session.stop());
  await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
  await fillLogin(session.app, user.handle, user.password);
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys('Return');
  await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
  await reader.speech.waitForQuiet();
  return { app: session.app, user };
}

async function pressAndHear(keys, expected, timeout = 15000) {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys(...keys);
  return reader.speech.waitForSpeech(expected, { after: mark, timeout });
}

const loginFormShown = (app) => app.execute(
  "return !document.getElementById('login-section').classList.contains('hidden')");

test('Ctrl+Shift+Q asks, Return confirms, and "Você saiu da conta." is heard', { skip }, async (t) => {
  const { app, user } = await signedIn(t, network.accountServer);
  await pressAndHear(['ctrl+shift+q'], `Sair da conta ${user.handle}?`);
  await pressAndHear(['Return'], 'Você saiu da conta.');
  assert.equal(await loginFormShown(app), true);
});

test('a session the account server no longer renews is heard as expired', { skip }, async (t) => {
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  const { app } = await signedIn(t, front.url);
  front.refuse(({ nsid }) => nsid === 'com.atproto.server.refreshSession',
    { status: 400, error: 'ExpiredToken', message: 'Token has been revoked' });
  front.expireTokens();
  await pressAndHear(['F5'], 'Sua sessão expirou. Entre de novo.', 30000);
  assert.equal(await loginFormShown(app), true);
});
