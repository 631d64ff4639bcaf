// The feeds, saved posts and lists tabs, a list's posts in the timeline, and
// what opening a session reads, in the real window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import { assertiveText, focused, inPage, politeText, signedInApp, timelineItems } from './lib/session.mjs';

const feedItems = (app) => app.execute(`return [...document.querySelectorAll('#feed-list .post-item')].map((item) => ({
  uri: item.getAttribute('data-uri'), heading: item.querySelector('h3').textContent,
  small: item.querySelector('small')?.textContent ?? '',
  buttons: [...item.querySelectorAll('button')].map((b) => b.textContent + (b.disabled ? ' (off)' : '')) }));`);

test('the feeds tab lists the home timeline and the saved feeds; Enter opens one in the timeline', async (t) => {
  const network = localNetwork();
  const demo = network.feedGenerators.demo;
  const user = await createAccount(network, 'feedtab');
  await user.setSavedFeeds([demo.uri]);
  const { app } = await signedInApp(t, { user });

  await app.press('Alt+5');
  await app.waitFor(`${politeText} === '2 feeds disponíveis.'`);
  const items = await feedItems(app);
  assert.deepEqual(items.map((item) => [item.uri, item.heading]), [
    ['', 'Seguindo (Timeline Principal)'], [demo.uri, `${demo.displayName} Fixado`],
  ]);
  assert.equal(items[0].small, 'Feed padrão de postagens das contas que você segue. (Atalho: Alt+Shift+0)');
  assert.match(items[1].small, /^Criado por: @alice\.test \(Atalho: Alt\+Shift\+1\)$/);
  assert.deepEqual(items[1].buttons, ['Abrir Feed', 'Desafixar', 'Remover']);
  assert.equal((await focused(app)).uri, '');

  await app.press('j', 'Enter');
  await app.waitFor(`${politeText}.startsWith('Feed carregado com ')`);
  assert.equal(await inPage(app, 'return state.currentTab;'), 'timeline');
  assert.deepEqual(new Set((await timelineItems(app)).map((item) => item.uri)), new Set(demo.posts));

  // The discover view marks the saved feed as saved.
  await app.press('Alt+5');
  await app.waitFor(`${politeText} === '2 feeds disponíveis.'`);
  await app.click(await app.find('#ftab-discover'));
  await app.waitFor(`${politeText}.endsWith(' feeds populares carregados.')`);
  const discovered = await feedItems(app);
  const found = discovered.find((item) => item.uri === demo.uri);
  assert.ok(found, 'the seeded feed is offered');
  assert.deepEqual(found.buttons, ['Abrir Feed', 'Já Salvo (off)']);
  assert.equal(await app.execute("return document.getElementById('ftab-discover').getAttribute('aria-selected')"), 'true');
});

test('the user\'s lists in the feeds tab; lists the network refuses are a spoken failure in both tabs', async (t) => {
  const network = localNetwork();
  const friends = network.lists.friends;
  let { app } = await signedInApp(t);
  await app.press('Alt+5');
  await app.waitFor(`${politeText} === 'Feeds: 0 itens.' || document.querySelectorAll('#feed-list .post-item').length > 0`);
  await app.click(await app.find('#ftab-lists'));
  await app.waitFor(`${politeText}.endsWith(' listas carregadas.')`, { timeout: 20000 });
  assert.ok((await feedItems(app)).some((item) => item.heading === friends.name), 'the seeded list is offered');
  await app.quit();

  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  front.refuse(({ nsid }) => nsid === 'app.bsky.graph.getLists', { status: 500, error: 'InternalServerError', message: 'listas fora do ar' });
  ({ app } = await signedInApp(t, { env: { LUMO_ACCOUNT_SERVER: front.url } }));
  await app.press('Alt+5');
  await app.waitFor(`${politeText} === 'Feeds: 0 itens.' || document.querySelectorAll('#feed-list .post-item').length > 0`);
  await app.click(await app.find('#ftab-lists'));
  await app.waitFor(`${assertiveText} === 'Erro ao carregar feeds: O servidor falhou. Tente de novo mais tarde.'`);
  assert.equal(await app.execute("return document.getElementById('feed-list').textContent"), 'Erro ao carregar feeds.');
  assert.equal(await app.execute("return document.getElementById('feed-list').getAttribute('aria-busy')"), 'false');

  await app.press('Alt+L');
  await app.waitFor(`${assertiveText} === 'Erro ao carregar listas: O servidor falhou. Tente de novo mais tarde.'`);
  const panel = await app.execute(`return { buttons: [...document.querySelectorAll('#panel-lists button')].map((b) => b.id + ' ' + b.textContent),
    busy: document.getElementById('lists-items-container').getAttribute('aria-busy') };`);
  assert.deepEqual(panel.buttons, ['btn-create-list + Criar Nova Lista', 'btn-create-starter-pack + Criar Starter Pack']);
  assert.equal(panel.busy, 'false');
});

test('saved posts: the bookmark is listed as saved, and J at the end speaks the end', async (t) => {
  const { app, network } = await signedInApp(t);
  await app.press('Alt+6');
  await app.waitFor(`${politeText} === '1 posts salvos carregados.'`);
  const item = await app.execute(`const item = document.querySelector('#saved-posts-list .post-item');
    return [item.getAttribute('data-uri'), item.getAttribute('data-viewer-bookmark') !== '', item.querySelector('.btn-bookmark').textContent];`);
  assert.deepEqual(item, [network.posts.bobHello.uri, true, 'Salvo (Shift+S)']);
  await app.press('j');
  await app.waitFor(`${politeText} === 'Fim dos posts salvos alcançado.'`);
  assert.equal(await app.execute("return document.querySelectorAll('#saved-posts-list .post-item').length"), 1);
});

test('a list chosen as the timeline\'s feed shows the list\'s posts', async (t) => {
  const { app, network } = await signedInApp(t);
  const friends = network.lists.friends;
  // As the feeds tab's lists view does it (that view needs a method not
  // bound yet).
  await app.press('Alt+5');
  await app.waitFor("document.querySelectorAll('#feed-list .post-item').length > 0");
  await app.execute(`document.getElementById('a11y-announcer').textContent = '';`);
  await inPage(app, `const { openFeed } = await import('./tabs/feeds.js'); openFeed(args[0], '');`, friends.uri);
  await app.waitFor(`${politeText}.startsWith('Feed carregado com ') && document.querySelector('#feed-items > .post-item') !== null`);
  // Parents placed before replies may be by anyone; the list's own posts
  // are by its members.
  const authors = await app.execute(`return [...document.querySelectorAll('#feed-items > .post-item:not(.thread-parent)')]
    .map((item) => item.getAttribute('data-author-did'));`);
  assert.ok(authors.length > 0);
  assert.deepEqual([...new Set(authors)].sort(), [...friends.members].sort());
});

test('a login by e-mail address learns the account\'s handle; the muted words are read after the login', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'mail');
  await user.setMutedWords(['segredo']);
  const { app } = await signedInApp(t, { user: { identifier: user.email, password: user.password } });
  assert.deepEqual(await inPage(app, 'return [state.loggedInHandle, state.currentHandle, state.mutedWordsCache];'),
    [user.handle, user.handle, ['segredo']]);
});

test('a popular feed is saved from the discover view, then pinned, unpinned and removed', async (t) => {
  const network = localNetwork();
  const demo = network.feedGenerators.demo;
  const user = await createAccount(network, 'savefeed');
  const { app } = await signedInApp(t, { user });
  const clickIn = (uri, cls) => app.execute(`[...document.querySelectorAll('#feed-list .post-item')]
    .find((item) => item.getAttribute('data-uri') === arguments[0]).querySelector('.' + arguments[1]).click();`, uri, cls);

  await app.press('Alt+5');
  await app.waitFor("document.querySelectorAll('#feed-list .post-item').length === 1");
  await app.click(await app.find('#ftab-discover'));
  await app.waitFor(`${politeText}.endsWith(' feeds populares carregados.')`);
  await clickIn(demo.uri, 'btn-save-feed');
  await app.waitFor(`${assertiveText} === 'Feed "${demo.displayName}" salvo com sucesso!'`);
  // The discover view marks as saved what the saved view read last, so the
  // saved view is the one to ask.

  await app.click(await app.find('#ftab-saved'));
  await app.waitFor(`${politeText} === '2 feeds disponíveis.'`);
  assert.equal(await inPage(app, 'return state.savedFeeds.map((feed) => [feed.uri, feed.pinned]);').then(JSON.stringify),
    JSON.stringify([[demo.uri, false]]));
  const steps = [
    ['btn-pin-feed', `Feed "${demo.displayName}" fixado.`, 'Desafixar'],
    ['btn-pin-feed', `Feed "${demo.displayName}" desafixado.`, 'Fixar'],
  ];
  for (const [button, spoken, label] of steps) {
    await clickIn(demo.uri, button);
    await app.waitFor(`${assertiveText} === ${JSON.stringify(spoken)}`);
    await app.waitFor(`[...document.querySelectorAll('#feed-list .btn-pin-feed')].some((b) => b.textContent === ${JSON.stringify(label)})`);
  }
  await clickIn(demo.uri, 'btn-remove-feed');
  await app.waitFor("document.getElementById('dialog-confirm') !== null");
  assert.equal(await app.execute("return document.getElementById('dialog-desc').textContent"),
    `Deseja remover o feed "${demo.displayName}" dos seus salvos?`);
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === 'Feed removido dos salvos.'`);
  await app.waitFor("document.querySelectorAll('#feed-list .post-item').length === 1");
  assert.deepEqual(await inPage(app, 'return state.savedFeeds;'), []);
});
