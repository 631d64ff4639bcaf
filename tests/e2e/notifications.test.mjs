// The notifications tab in the real window against the local network: likes
// merged by post in the combined format and apart in the individual one, a
// like and a repost of one post apart, the mentions filter, the end of the
// list, a fresh account's empty tab, the notifications marked seen, and a
// new like brought by the poller.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { assertiveText, inPage, politeText, recordSpeech, signedInApp, spoken } from './lib/session.mjs';

// An account whose post three others like and one reposts; one follows, one
// replies and one mentions it: seven notifications. (A second like of the
// same post by the same account is merged away by the page's rules, tested
// with them; the AppView indexes it or not depending on timing.)
async function notifiedAccount() {
  const network = localNetwork();
  const owner = await createAccount(network, 'notif');
  const post = await owner.post('Meu post');
  // A reply notifies the author the AppView knows for its parent.
  await owner.waitForTimeline([post.uri]);
  const [ana, bia, caio] = await Promise.all(['ana', 'bia', 'caio'].map((prefix) => createAccount(network, prefix)));
  await ana.like(post);
  await bia.like(post);
  await caio.like(post);
  await ana.repost(post);
  await bia.follow(owner.did);
  const root = { uri: post.uri, cid: post.cid };
  await caio.post('Concordo', { reply: { root, parent: root } });
  await ana.post(`Oi @${owner.handle}`, {
    facets: [{ index: { byteStart: 3, byteEnd: 4 + owner.handle.length },
      features: [{ $type: 'app.bsky.richtext.facet#mention', did: owner.did }] }],
  });
  const deadline = Date.now() + 15000;
  for (;;) {
    const { notifications } = await xrpc(network.accountServer, 'app.bsky.notification.listNotifications',
      { token: owner.token, query: { limit: '50' } });
    if (notifications.length >= 7) return { network, owner, notifications, names: { ana: ana.handle, bia: bia.handle, caio: caio.handle } };
    if (Date.now() > deadline) throw new Error(`the AppView listed ${notifications.length} of 7 notifications`);
    await sleep(200);
  }
}

const items = (app) => app.execute(`return [...document.querySelectorAll('#notif-items > .post-item')].map((item) => ({
  author: item.getAttribute('data-author'), text: item.getAttribute('data-text'), hidden: item.hidden,
  index: item.getAttribute('data-index') }));`);
const shown = async (app) => (await items(app)).map(({ author, text }) => [author, text]);

const loaded = (app, count) => app.waitFor(`${politeText} === '${count} notificações carregadas.'`,
  { timeout: 30000, what: `${count} notifications loaded` });

test('grouped and individual items, the mentions filter, the end of the list and the notifications seen', async (t) => {
  const { network, owner, notifications, names: { ana, bia, caio } } = await notifiedAccount();
  const { app } = await signedInApp(t, { user: owner });
  await app.press('Alt+2');
  await loaded(app, 5);
  // Three people's likes of one post are one item; the repost stays apart.
  assert.deepEqual(await shown(app), [
    [ana, `mencionou você: Oi @${owner.handle}`],
    [caio, 'respondeu ao seu post: Concordo'],
    [bia, 'começou a seguir você.'],
    [ana, 'repostou seu post: Meu post'],
    [`${caio} e outras 2 pessoas`, 'curtiram seu post: Meu post'],
  ]);
  assert.equal(await app.execute("return document.activeElement.getAttribute('data-index')"), '0');

  // The load marked everything seen.
  for (const deadline = Date.now() + 10000; ;) {
    const { count } = await xrpc(network.accountServer, 'app.bsky.notification.getUnreadCount', { token: owner.token });
    if (count === 0) break;
    assert.ok(Date.now() < deadline, `still ${count} unread`);
    await sleep(200);
  }

  // J past the last item: one more page is asked for, then the end is said.
  await app.press('j', 'j', 'j', 'j', 'j');
  await app.waitFor(`${politeText} === 'Fim das notificações alcançado.'`);

  // The individual format lists each notification.
  await inPage(app, "state.notificationFormat = 'individual';");
  await app.press('F5');
  await loaded(app, notifications.length);
  const likes = (await shown(app)).filter(([, text]) => text.startsWith('curti'));
  assert.deepEqual(likes.map(([, text]) => text), notifications.filter((n) => n.reason === 'like').map(() => 'curtiu seu post: Meu post'));
  assert.deepEqual(new Set(likes.map(([author]) => author)), new Set([ana, bia, caio]));

  // Mentions, replies and quotes only: the others are in the page but hidden
  // and out of reach of J and K.
  await app.press('Ctrl+Shift+R');
  await app.waitFor(`${politeText} === '2 notificações carregadas.'`);
  const filtered = await items(app);
  assert.deepEqual(filtered.filter((item) => !item.hidden).map(({ text, index }) => [text, index]), [
    [`mencionou você: Oi @${owner.handle}`, '0'], ['respondeu ao seu post: Concordo', '1'],
  ]);
  assert.equal(filtered.length, notifications.length);
  await app.press('j');
  await app.press('j');
  assert.equal(await app.execute("return document.activeElement.getAttribute('data-text')"), 'respondeu ao seu post: Concordo');
  await app.press('k');
  await app.press('k');
  assert.equal(await app.execute("return document.activeElement.getAttribute('data-text')"), `mencionou você: Oi @${owner.handle}`);
  await app.press('Ctrl+Shift+R');
  await app.waitFor(`${politeText} === '${notifications.length} notificações carregadas.'`);
});

test('a fresh account\'s tab says it has no notification', async (t) => {
  const user = await createAccount(localNetwork(), 'semnotif');
  const { app } = await signedInApp(t, { user });
  await app.press('Alt+2');
  await app.waitFor("document.querySelector('#notif-items > p')?.textContent === 'Nenhuma notificação.'", { timeout: 30000 });
  assert.doesNotMatch(await app.execute(`return ${assertiveText}`), /Erro/);
});

// A 1×1 PNG.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('a page of 50 notifications carries the posts of all 50 in one service call', async (t) => {
  const network = localNetwork();
  const owner = await createAccount(network, 'muitas');
  const fan = await createAccount(network, 'fa');
  const uploaded = await fetch(new URL('/xrpc/com.atproto.repo.uploadBlob', network.accountServer), {
    method: 'POST', headers: { 'Content-Type': 'image/png', Authorization: `Bearer ${owner.token}` }, body: PIXEL,
  }).then((response) => response.json());
  const embed = { $type: 'app.bsky.embed.images', images: [{ image: uploaded.blob, alt: 'um ponto' }] };
  const posts = [];
  for (let n = 1; n <= 52; n += 1) posts.push(await owner.post(`Foto ${n}`, { embed }));
  await owner.waitForTimeline([posts.at(-1).uri]);
  for (const post of posts) await fan.like(post);
  for (const deadline = Date.now() + 20000; ;) {
    const { count } = await xrpc(network.accountServer, 'app.bsky.notification.getUnreadCount', { token: owner.token });
    if (count >= 52) break;
    assert.ok(Date.now() < deadline, `the AppView counted ${count} of 52 notifications`);
    await sleep(200);
  }

  const { app } = await signedInApp(t, { user: owner });
  // What a session reads after its first page (the settings tab's lists of
  // accounts, the last one being the accounts followed closely) is done.
  await app.waitFor("document.getElementById('activity-subscriptions-list').textContent !== 'Carregando...'",
    { timeout: 20000, what: 'the session\'s lists of accounts' });
  await app.execute(`
    const handler = window.webkit.messageHandlers.lumo;
    const real = handler.postMessage.bind(handler);
    window.__handler = handler;  // held, so the replaced method stays
    window.__calls = [];
    handler.postMessage = (message) => {
      window.__calls.push(message.service + '.' + message.method);
      return real(message);
    };`);
  await app.press('Alt+2');
  await loaded(app, 50);
  // The reading position is the local store's, not the network's.
  assert.deepEqual(await app.execute(`return window.__calls.filter((name) => name !== 'NotificationsService.UpdateSeen'
    && !name.startsWith('ReadingPositionService.'))`), ['NotificationsService.GetNotifications']);
  const hydrated = await app.execute(`return [...document.querySelectorAll('#notif-items > .post-item')].map((item) => ({
    text: item.getAttribute('data-text'), metrics: item.getAttribute('data-metrics'), alts: item.getAttribute('data-alts') }));`);
  assert.equal(hydrated.length, 50);
  hydrated.forEach((item, i) => {
    assert.equal(item.text, `curtiu seu post: Foto ${52 - i}`, `item ${i + 1}`);
    assert.equal(item.metrics, 'Respostas: 0, Reposts: 0, Curtidas: 1', `item ${i + 1}`);
    assert.equal(item.alts, 'um ponto', `item ${i + 1}`);
  });
});

test('the poller brings a new like to the page: said on another tab, and seen once the tab loads', async (t) => {
  const network = localNetwork();
  const owner = await createAccount(network, 'avisada');
  const post = await owner.post('Curta isto');
  await owner.waitForTimeline([post.uri]);
  const { app } = await signedInApp(t, { user: owner, env: { LUMO_POLL_SECONDS: '1' } });
  await recordSpeech(app);
  const fan = await createAccount(network, 'fa');
  await fan.like(post);
  await app.waitFor("window.__spoken.includes('Novas notificações recebidas')", { timeout: 20000, what: 'the new notification said' });
  assert.equal(await inPage(app, 'return lists.notifications.loaded;'), false);

  await app.press('Alt+2');
  await loaded(app, 1);
  assert.deepEqual(await shown(app), [[fan.handle, 'curtiu seu post: Curta isto']]);
  // Marked seen: the poller reads 0 and says nothing more.
  for (const deadline = Date.now() + 10000; ;) {
    const { count } = await xrpc(network.accountServer, 'app.bsky.notification.getUnreadCount', { token: owner.token });
    if (count === 0) break;
    assert.ok(Date.now() < deadline, `still ${count} unread`);
    await sleep(200);
  }
  await recordSpeech(app);
  await sleep(3000);
  assert.deepEqual(await spoken(app), []);
});
