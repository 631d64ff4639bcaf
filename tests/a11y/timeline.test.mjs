// What a screen-reader user hears and what the accessibility bus shows once
// the timeline is open: the load's announcement, each item's summary as J
// moves, a tab switch, an action's result and an error. Run through
// tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pressKeys, pressUntilPageSees, waitForObjects } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount, writePosts } from '../e2e/lib/accounts.mjs';
import { startAccountServerFront } from '../e2e/lib/account-server-front.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);

const reader = screenReaderForTests({ skip });

const focusedLabel = (app) => app.execute("return document.activeElement.getAttribute('aria-label')");

// Signs in a fresh account that follows alice and has a post of its own on
// top, so that liking changes nothing seeded; `olderPosts` more of its own,
// a day old, make the timeline longer.
async function signIn(accountServer = network.accountServer, { olderPosts = 0 } = {}) {
  const user = await createAccount(network, 'speech');
  await user.follow(network.accounts.find((each) => each.handle === 'alice.test').did);
  await writePosts(network, user, olderPosts, (i) => `Postagem antiga ${i + 1}.`, Date.now() - 24 * 3600 * 1000, 1000);
  const own = await user.post('Minha postagem para curtir.');
  await user.waitForTimeline([own.uri]);
  reader.speech.redact(user.password);
  await reader.speech.waitForQuiet();
  const session = await startApp({ accountServer });
  await reader.speech.waitForSpeech('Pronto para login.', { after: reader.speech.mark(), timeout: 15000 });
  await fillLogin(session.app, user.handle, user.password);
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys('Return');
  return { ...session, user, mark };
}

test('the timeline speaks its load, each summary under J, a tab switch, an action and a tab loaded on entry', { skip }, async () => {
  assert.ok(network);
  // More than 51 items, so that the first is kept bare from the last.
  const { app, stop, mark } = await signIn(network.accountServer, { olderPosts: 60 });
  try {
    await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
    const first = await focusedLabel(app);
    await reader.speech.waitForSpeech(first, { after: mark, timeout: 10000 });

    for (let step = 0; step < 2; step += 1) {
      await reader.speech.waitForQuiet();
      const before = reader.speech.mark();
      await pressKeys('j');
      await app.waitFor(`document.activeElement.getAttribute('data-index') === '${step + 1}'`);
      await reader.speech.waitForSpeech(await focusedLabel(app), { after: before, timeout: 10000 });
    }

    // Back to the first item from far down the list, where it was kept bare
    // (without its markup): it speaks its summary, and its keys work.
    await app.execute("const items = document.querySelectorAll('#feed-items > .post-item'); items[items.length - 1].focus();");
    await app.waitFor("document.querySelectorAll('#feed-items > .post-item')[0].childElementCount === 0");
    const firstLabel = await app.execute("return document.querySelectorAll('#feed-items > .post-item')[0].getAttribute('aria-label')");
    await reader.speech.waitForQuiet();
    let before = reader.speech.mark();
    await pressKeys('period');
    await app.waitFor("document.activeElement.getAttribute('data-index') === '0'");
    await reader.speech.waitForSpeech(firstLabel, { after: before, timeout: 10000 });

    // An action's result: like the focused post, with real keys. The first
    // item is the account's own post, so nothing seeded changes.
    assert.equal(await app.execute("return document.activeElement.getAttribute('data-text')"), 'Minha postagem para curtir.');
    await reader.speech.waitForQuiet();
    before = reader.speech.mark();
    await pressKeys('l');
    await reader.speech.waitForSpeech('Curtido com sucesso', { after: before, timeout: 10000 });
    await pressKeys('l');
    await reader.speech.waitForSpeech('Descurtido com sucesso', { after: before, timeout: 10000 });

    // A tab switch back to a loaded tab speaks its name and count.
    await reader.speech.waitForQuiet();
    before = reader.speech.mark();
    await pressKeys('alt+6');
    await reader.speech.waitForSpeech('Nenhum post salvo encontrado.', { after: before, timeout: 10000 });
    const count = await app.execute("return document.querySelectorAll('#feed-items > .post-item').length");
    await reader.speech.waitForQuiet();
    before = reader.speech.mark();
    await pressKeys('alt+1');
    await reader.speech.waitForSpeech(`Timeline: ${count} itens.`, { after: before, timeout: 10000 });

    // A tab loaded on entry speaks what it loaded (a fresh account has no list).
    await reader.speech.waitForQuiet();
    before = reader.speech.mark();
    await pressKeys('alt+9');
    await reader.speech.waitForSpeech('Nenhuma lista encontrada.', { after: before, timeout: 10000 });
  } finally {
    await stop();
  }
});

test('the bus shows the tab list and the timeline as a menu of labelled items', { skip }, async () => {
  assert.ok(network);
  const { app, stop } = await signIn();
  try {
    await app.waitFor("document.getElementById('a11y-announcer').textContent.startsWith('Feed carregado com ')", { timeout: 30000 });
    // The first items, and the last, which is kept bare.
    const labels = await app.execute(`const items = [...document.querySelectorAll('#feed-items > .post-item')];
      return [...items.slice(0, 3), items[items.length - 1]].map((a) => a.getAttribute('aria-label'));`);
    assert.equal(await app.execute("const items = document.querySelectorAll('#feed-items > .post-item'); return items[items.length - 1].childElementCount"), 0);
    const objects = await waitForObjects(
      (found) => found.some((o) => o.role === 'page tab' && o.name === 'Timeline (Alt+1)')
        && found.some((o) => o.role === 'menu' && o.name === 'Timeline')
        && labels.every((label) => found.some((o) => o.role === 'menu item' && o.name === label)),
      { pids: app.appPids, roles: ['page tab list', 'page tab', 'menu', 'menu item'], what: 'the tabs, the menu and its first items', timeout: 15000 },
    );
    const tabs = objects.filter((o) => o.role === 'page tab').map((o) => o.name);
    assert.deepEqual(tabs, [
      'Timeline (Alt+1)', 'Notificações (Alt+2)', 'Perfil (Alt+3)', 'DMs (Alt+4)', 'Feeds (Alt+5)',
      'Salvos (Alt+6)', 'Listas (Alt+L / Alt+9)', 'Busca (Ctrl+F)', 'Configurações (Alt+S)',
    ].concat(tabs.slice(9)));
    const selected = objects.filter((o) => o.role === 'page tab' && o.states.includes('selected')).map((o) => o.name);
    assert.ok(selected.includes('Timeline (Alt+1)'), `selected: ${selected}`);
    assert.equal(objects.filter((o) => o.role === 'page tab list').length >= 1, true);
  } finally {
    await stop();
  }
});

test('saving a post while the account server is down is heard as an error', { skip }, async (t) => {
  assert.ok(network);
  const front = await startAccountServerFront(network.accountServer);
  const { app, stop, mark } = await signIn(front.url);
  try {
    await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
    // The key goes to the page only once the first item has the focus (a
    // menu item): before that, the screen reader keeps the letter.
    await app.waitFor("document.activeElement.getAttribute('data-index') === '0'");
    await reader.speech.waitForSpeech(await focusedLabel(app), { after: mark, timeout: 10000 });
    // On a miss, what the page handed to the shell to be spoken.
    await app.execute(`window.__given = [];
      const handler = window.webkit.messageHandlers.announce;
      const real = handler.postMessage.bind(handler);
      window.__announceHandler = handler;
      handler.postMessage = (message) => { window.__given.push([message.text, message.assertive]); return real(message); };`);
    await front.down();
    await reader.speech.waitForQuiet();
    const before = reader.speech.mark();
    // In whole runs of this folder the S of Shift+S went missing on its way
    // once in a while (the page saw Shift alone, and the screen reader said
    // only "shift da esquerda", twice): then it is pressed again.
    const presses = await pressUntilPageSees(app, 'shift+s', 'S');
    if (presses === 0) {
      t.skip('Shift+S never reached the page in three presses: nothing to hear');
      return;
    }
    if (presses > 1) {
      t.diagnostic(`the page saw Shift+S at press ${presses}; heard: ${JSON.stringify(reader.speech.linesSince(before))}`);
    }
    await reader.speech.waitForSpeech(/Erro ao alterar salvos: Sem conexão com o servidor/i, { after: before, timeout: 30000 })
      .catch(async (error) => {
        const given = await app.execute('return window.__given');
        throw new Error(`${error.message}; given to the shell: ${JSON.stringify(given)}; utterances: ${JSON.stringify(reader.speech.linesSince(before))}`);
      });
    assert.equal(await app.execute("return document.activeElement.getAttribute('data-viewer-bookmark')"), '');
  } finally {
    await stop();
    await front.down();
  }
});
