// What a screen-reader user hears from the composer: the counter's warning
// while typing near the limit, for the first post and for a chain post, and
// a publication whose reply gate the account server refused.
// Run through tests/a11y/run; needs the local network.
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

// Fills a text area up to 294 characters at once, as a paste would.
const fill = (app, id) => app.execute(`const text = document.getElementById(arguments[0]);
  text.value = 'a'.repeat(294); text.dispatchEvent(new Event('input', { bubbles: true }));`, id);

test('typing the 295th character speaks the warning, naming a chain post by its number', { skip }, async () => {
  assert.ok(network);
  const user = await createAccount(network, 'composer');
  reader.speech.redact(user.password);
  const { app, stop } = await startApp({ accountServer: network.accountServer });
  try {
    await app.waitFor("document.getElementById('a11y-announcer').textContent === 'Pronto para login.'", { timeout: 15000 });
    await fillLogin(app, user.handle, user.password);
    await pressKeys('Return');
    await app.waitFor("!document.getElementById('app-sections').classList.contains('hidden')", { timeout: 30000 });

    // The fresh account's timeline is empty: the focus is on its panel.
    await app.waitFor("document.getElementById('a11y-announcer').textContent.startsWith('Feed carregado com ')", { timeout: 30000 });
    await pressKeys('n');
    await app.waitFor("document.getElementById('compose-modal').open && document.activeElement.id === 'post-text'");
    await fill(app, 'post-text');
    await reader.speech.waitForQuiet();
    let mark = reader.speech.mark();
    await pressKeys('b');
    await reader.speech.waitForSpeech('Atenção: restam 5 caracteres', { after: mark, timeout: 10000 });

    await app.click(await app.find('#btn-add-thread-post'));
    await app.waitFor("document.activeElement?.id === 'thread-text-2'");
    await fill(app, 'thread-text-2');
    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('b');
    await reader.speech.waitForSpeech('Atenção: restam 5 caracteres no post 2', { after: mark, timeout: 10000 });
  } finally {
    await stop();
  }
});

test('a reply gate that could not be written is heard with the published post', { skip }, async () => {
  assert.ok(network);
  const user = await createAccount(network, 'semgate');
  reader.speech.redact(user.password);
  const front = await startAccountServerFront(network.accountServer);
  front.refuse(({ nsid, json }) => nsid === 'com.atproto.repo.putRecord' && json?.collection === 'app.bsky.feed.threadgate',
    { status: 500, error: 'InternalServerError', message: 'gate recusado' });
  const { app, stop } = await startApp({ accountServer: front.url });
  try {
    await app.waitFor("document.getElementById('a11y-announcer').textContent === 'Pronto para login.'", { timeout: 15000 });
    await fillLogin(app, user.handle, user.password);
    await pressKeys('Return');
    await app.waitFor("document.getElementById('a11y-announcer').textContent.startsWith('Feed carregado com ')", { timeout: 30000 });
    await pressKeys('n');
    await app.waitFor("document.getElementById('compose-modal').open && document.activeElement.id === 'post-text'");
    await app.execute(`const text = document.getElementById('post-text');
      text.value = 'Ninguém responde?'; text.dispatchEvent(new Event('input', { bubbles: true }));
      document.getElementById('post-threadgate').value = 'nobody';
      text.focus();`);
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await pressKeys('ctrl+Return');
    await reader.speech.waitForSpeech(
      /Publicado com sucesso\. Mas a restrição de respostas não foi aplicada: O servidor falhou\. Tente de novo mais tarde\./,
      { after: mark, timeout: 30000 });
  } finally {
    await stop();
    await front.down();
  }
});
