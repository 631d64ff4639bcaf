// What a screen-reader user hears on another account's profile: the tab's
// load, the focused post, and S following the account.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);

const reader = screenReaderForTests({ skip });

test('another account\'s profile speaks its load and its first post; S follows and says so', { skip }, async () => {
  assert.ok(network);
  const [user, star] = await Promise.all([createAccount(network, 'ouvinte'), createAccount(network, 'perfil')]);
  const post = await star.post('Bem-vindos ao meu perfil');
  await star.waitForTimeline([post.uri]);
  reader.speech.redact(user.password);
  await reader.speech.waitForQuiet();
  const { app, stop } = await startApp({ accountServer: network.accountServer });
  try {
    await reader.speech.waitForSpeech('Pronto para login.', { after: reader.speech.mark(), timeout: 15000 });
    await fillLogin(app, user.handle, user.password);
    await reader.speech.waitForQuiet();
    let mark = reader.speech.mark();
    await pressKeys('Return');
    await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });

    // Prepared through the page: the profile asked for, as P on a post does.
    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await app.executeAsync(`const done = arguments[arguments.length - 1];
      Promise.all([import('./core/state.js'), import('./core/tabs.js')]).then(([{ state }, { switchTab }]) => {
        state.currentHandle = arguments[0];
        state.profileTabMode = 'posts';
        switchTab('profile');
        done();
      });`, star.handle);
    await reader.speech.waitForSpeech('Perfil carregado com 1 itens interativos.', { after: mark, timeout: 30000 });
    await reader.speech.waitForSpeech(/Bem-vindos ao meu perfil/, { after: mark, timeout: 10000 });

    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('s');
    await reader.speech.waitForSpeech('Seguindo com sucesso.', { after: mark, timeout: 20000 });
    await app.waitFor("document.getElementById('btn-unfollow') !== null", { timeout: 20000 });
  } finally {
    await stop();
  }
});
