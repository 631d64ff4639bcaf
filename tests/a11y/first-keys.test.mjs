// The first keys of a session, pressed as a keyboard presses them (XTest)
// with Orca running: L as the very first key once the timeline has loaded,
// after a sign-in and after a restored session, reaches the page (the
// screen reader's focus is on the first post, not somewhere it took for
// itself); and what the user typed into the login form before the start
// ended stays there, with the focus. Run through tests/a11y/run; the first
// two need the local network.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount, xrpc } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests();

const POST_TEXT = 'A primeira tecla da sessão curte este post.';

// One data folder for the sign-in and the restored session after it.
const configHome = mkdtempSync(path.join(tmpdir(), 'lumo-a11y-first-keys-'));
after(() => rmSync(configHome, { recursive: true, force: true }));

let user = null;
let postUri = '';

const firstLabel = (app) => app.execute(
  "return document.querySelector('#feed-items > .post-item')?.getAttribute('aria-label') ?? ''");

async function likesOnNetwork() {
  const { records } = await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
    { query: { repo: user.did, collection: 'app.bsky.feed.like' } });
  return records.map((record) => record.value.subject.uri);
}

// Waits for the timeline's load and the first post's summary, heard after
// `mark`, then presses L alone and waits for `expected`.
async function firstKeyAfterLoad(app, mark, expected) {
  await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
  await reader.speech.waitForSpeech(await firstLabel(app), { after: mark, timeout: 10000 });
  const beforeKey = reader.speech.mark();
  await pressKeys('l');
  await reader.speech.waitForSpeech(expected, { after: beforeKey, timeout: 10000 });
}

test('L, the first key after signing in, likes the first post', { skip }, async () => {
  user = await createAccount(network, 'firstkey');
  reader.speech.redact(user.password);
  postUri = (await user.post(POST_TEXT)).uri;
  await user.waitForTimeline([postUri]);

  const session = await startApp({ accountServer: network.accountServer, env: { XDG_CONFIG_HOME: configHome } });
  try {
    await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
    await fillLogin(session.app, user.handle, user.password);
    await session.app.execute("document.getElementById('remember-me').checked = true;");
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await pressKeys('Return');
    await firstKeyAfterLoad(session.app, mark, 'Curtido com sucesso');
    assert.deepEqual(await likesOnNetwork(), [postUri]);
  } finally {
    await session.stop();
  }
});

test('L, the first key after a restored session, reaches the first post', { skip }, async () => {
  assert.ok(user, 'the sign-in test did not run');
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  const session = await startApp({ accountServer: network.accountServer, env: { XDG_CONFIG_HOME: configHome } });
  try {
    await reader.speech.waitForSpeech('Sessão restaurada.', { after: mark, timeout: 15000 });
    // The post liked by the sign-in's test: L takes the like back.
    await firstKeyAfterLoad(session.app, mark, 'Descurtido com sucesso');
    assert.deepEqual(await likesOnNetwork(), []);
  } finally {
    await session.stop();
  }
});

test('what the user typed into the login form before the start ended stays there, with the focus', async () => {
  await reader.speech.waitForQuiet();
  const started = reader.speech.mark();
  const { app, stop } = await startApp();
  try {
    await reader.speech.waitForSpeech('Pronto para login.', { after: started, timeout: 15000 });
    // A handle remembered from an earlier sign-in, which the start puts into
    // an empty identifier field.
    await app.execute("localStorage.setItem('lastHandle', 'lembrado.test');");
    await pressKeys('Tab');
    await app.waitFor("document.activeElement.id === 'identifier'", { timeout: 5000 });
    await pressKeys('a', 'n', 'a');
    await app.waitFor("document.getElementById('identifier').value === 'ana'", { timeout: 5000 });

    // The start's restore, as it runs when the page's scripts have loaded
    // after the user began typing.
    const mark = reader.speech.mark();
    await app.execute("import('./session/login.js').then((login) => login.restoreOnStartup());");
    await reader.speech.waitForSpeech('Pronto para login.', { after: mark, timeout: 15000 });
    await pressKeys('b');
    await app.waitFor("document.getElementById('identifier').value.endsWith('b')", { timeout: 5000 })
      .catch(() => {});
    assert.deepEqual(await app.execute(`return {
      focus: document.activeElement.id, value: document.getElementById('identifier').value }`),
    { focus: 'identifier', value: 'anab' });
  } finally {
    await stop();
  }
});
