// Several accounts in the real window against the local network: one more
// signed in from the account menu, the switch that turns the whole page to
// the other account, a like made as each landing on its own account, the
// other account's new notification said once, "Sair desta conta" leaving
// the other account signed in, also at the next start, and the page going
// on with the other account when the server ends the active one's session.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { AppSession } from './lib/webdriver.mjs';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { until } from './lib/poll.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import { assertiveText, inPage, recordSpeech, signedInApp, spoken } from './lib/session.mjs';

const network = localNetwork();

// Two fresh accounts, each with one post of its own on its timeline.
async function twoAccounts() {
  const [first, second] = await Promise.all([createAccount(network, 'uma'), createAccount(network, 'outra')]);
  first.own = await first.post(`Postagem de ${first.handle}`);
  second.own = await second.post(`Postagem de ${second.handle}`);
  for (const user of [first, second]) {
    await until(async () => (await xrpc(network.accountServer, 'app.bsky.feed.getTimeline', { token: user.token })).feed.length,
      (length) => length > 0, `${user.handle}'s own post on its timeline`);
  }
  return { first, second };
}

const menuLabels = (app) => app.execute(
  "return [...document.querySelectorAll('#accounts-list [role=\"menuitem\"]')].map((item) => item.getAttribute('aria-label'))");

async function openMenu(app) {
  await app.press('Ctrl+Shift+A');
  await app.waitFor("document.getElementById('accounts-modal').open && document.activeElement.closest('#accounts-list')",
    { what: 'the account menu, focused' });
  return menuLabels(app);
}

// The menu's item whose label starts with `start`, chosen by the keyboard.
async function choose(app, start) {
  const labels = await menuLabels(app);
  const target = labels.findIndex((label) => label.startsWith(start));
  assert.ok(target >= 0, `no item "${start}" in ${JSON.stringify(labels)}`);
  const from = await app.execute("return [...document.querySelectorAll('#accounts-list [role=\"menuitem\"]')].indexOf(document.activeElement)");
  for (let i = from; i < target; i += 1) await app.press('Down');
  for (let i = from; i > target; i -= 1) await app.press('Up');
  await app.press('Enter');
}

const timelineShows = (app, text) => app.waitFor(
  `[...document.querySelectorAll('#feed-items > .post-item')].some((item) => item.getAttribute('aria-label').includes(${JSON.stringify(text)}))
   && document.activeElement === document.querySelector('#feed-items > .post-item')`,
  { timeout: 20000, what: `the timeline with "${text}", its first post focused` });

const postTexts = (app) => app.execute(
  "return [...document.querySelectorAll('.post-item')].filter((item) => item.isConnected && item.offsetParent !== null).map((item) => item.getAttribute('aria-label'))");

async function likesOf(user) {
  const listed = await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
    { query: { repo: user.did, collection: 'app.bsky.feed.like' } });
  return listed.records.map((record) => record.value.subject.uri);
}

async function addAccount(app, user) {
  await choose(app, 'Adicionar conta');
  await app.waitFor("!document.getElementById('login-section').classList.contains('hidden') && document.activeElement.id === 'identifier'",
    { what: 'the login form, to add an account' });
  assert.equal(await app.execute("return document.getElementById('btn-cancel-add-account').classList.contains('hidden')"), false);
  await app.type(await app.find('#identifier'), user.handle);
  await app.type(await app.find('#appPassword'), user.password);
  if (!(await app.execute("return document.getElementById('remember-me').checked"))) await app.click(await app.find('#remember-me'));
  await app.click(await app.find('#login-form button[type="submit"]'));
}

test('a second account is added from the menu, the switch turns the whole page to it, and likes land on each account', async (t) => {
  const { first, second } = await twoAccounts();
  const { app } = await signedInApp(t, { user: first, remember: true });
  await timelineShows(app, `Postagem de ${first.handle}`);

  const alone = await openMenu(app);
  assert.deepEqual(alone, [
    `@${first.handle}, conta ativa: 0 notificações não lidas, 0 mensagens não lidas`,
    'Adicionar conta',
    `Sair desta conta: @${first.handle}`,
  ]);
  // Adding, then Esc: back to the first account as it was.
  await choose(app, 'Adicionar conta');
  await app.waitFor("document.activeElement.id === 'identifier'");
  await app.press('Esc');
  await timelineShows(app, `Postagem de ${first.handle}`);

  await openMenu(app);
  await addAccount(app, second);
  await timelineShows(app, `Postagem de ${second.handle}`);
  assert.ok(!(await postTexts(app)).some((label) => label.includes(first.handle)), 'the first account\'s posts stayed');

  // L likes the focused post, as the active account.
  await app.press('l');
  await until(() => likesOf(second), (likes) => likes.includes(second.own.uri), 'the like in the second account');

  const both = await openMenu(app);
  assert.deepEqual(both.slice(0, 2), [
    `@${first.handle}: 0 notificações não lidas, 0 mensagens não lidas`,
    `@${second.handle}, conta ativa: 0 notificações não lidas, 0 mensagens não lidas`,
  ]);
  await recordSpeech(app);
  await choose(app, `@${first.handle}`);
  await timelineShows(app, `Postagem de ${first.handle}`);
  assert.ok((await spoken(app)).includes(`Conta @${first.handle}: 0 notificações não lidas, 0 mensagens não lidas.`),
    JSON.stringify(await spoken(app)));
  assert.ok(!(await postTexts(app)).some((label) => label.includes(`Postagem de ${second.handle}`)), 'the second account\'s posts stayed');

  await app.press('l');
  await until(() => likesOf(first), (likes) => likes.includes(first.own.uri), 'the like in the first account');
  assert.deepEqual(await likesOf(second), [second.own.uri], 'the second account got a like it did not make');
  // The profile tab is the active account's own.
  await app.press('Alt+3');
  await app.waitFor(`document.getElementById('panel-profile').textContent.includes(${JSON.stringify(first.handle)})`,
    { timeout: 20000, what: 'the first account\'s profile' });
});

test('the other account\'s new notification is said once, and "Sair desta conta" keeps the other account, also at the next start', async (t) => {
  const { first, second } = await twoAccounts();
  const { app, configHome } = await signedInApp(t, { user: first, remember: true, env: { LUMO_POLL_SECONDS: '1' } });
  await openMenu(app);
  await addAccount(app, second);
  await timelineShows(app, `Postagem de ${second.handle}`);
  await openMenu(app);
  await choose(app, `@${first.handle}`);
  await timelineShows(app, `Postagem de ${first.handle}`);

  await recordSpeech(app);
  await second.like(second.own);
  await first.like(second.own);
  const news = `1 notificação nova em @${second.handle}`;
  await app.waitFor(`window.__spoken.includes(${JSON.stringify(news)})`, { timeout: 20000, what: news });
  await sleep(3000);
  assert.equal((await spoken(app)).filter((line) => line.includes(`em @${second.handle}`)).length, 1,
    JSON.stringify(await spoken(app)));
  const counted = await openMenu(app);
  assert.equal(counted[1], `@${second.handle}: 1 notificação não lida, 0 mensagens não lidas`);
  await app.press('Esc');

  // Signing the active account out: the page goes on with the other one.
  await openMenu(app);
  await choose(app, 'Sair desta conta');
  await app.waitFor("document.getElementById('dialog-confirm') !== null", { what: 'the confirmation' });
  await app.click(await app.find('#dialog-confirm'));
  await timelineShows(app, `Postagem de ${second.handle}`);
  assert.deepEqual((await openMenu(app)).slice(0, 1), [
    `@${second.handle}, conta ativa: 1 notificação não lida, 0 mensagens não lidas`,
  ]);
  assert.equal((await menuLabels(app)).length, 3);
  await app.quit();

  const next = await AppSession.start({ env: { XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: network.accountServer } });
  t.after(() => next.quit());
  await timelineShows(next, `Postagem de ${second.handle}`);
});

test('when the server no longer renews the active account\'s session, the page goes on with the other account', async (t) => {
  const { first, second } = await twoAccounts();
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  const { app } = await signedInApp(t, { user: first, env: { LUMO_ACCOUNT_SERVER: front.url } });
  await openMenu(app);
  await addAccount(app, second);
  await timelineShows(app, `Postagem de ${second.handle}`);
  // What the session reads after its first page is done: no call asked for
  // the second account is under way when its session ends.
  await until(() => inPage(app, 'return lists.settings.loaded;'), (loaded) => loaded, 'the session\'s lists of accounts');

  // The tokens both accounts used expire; the active account's renewal is
  // refused for good (its refresh token names it), the other's goes through.
  const subjectOf = (token) => JSON.parse(Buffer.from(token.split('.')[1] ?? '', 'base64url').toString() || '{}').sub;
  front.refuse(({ nsid, bearer }) => nsid === 'com.atproto.server.refreshSession' && subjectOf(bearer) === second.did,
    { status: 400, error: 'ExpiredToken', message: 'Token has been revoked' });
  front.expireTokens();
  await app.press('F5');
  const said = `A sessão de @${second.handle} expirou. Agora na conta @${first.handle}.`;
  await app.waitFor(`${assertiveText} === ${JSON.stringify(said)}`, { timeout: 20000, what: said });
  await timelineShows(app, `Postagem de ${first.handle}`);
  assert.deepEqual((await openMenu(app)).slice(0, 2), [
    `@${first.handle}, conta ativa: 0 notificações não lidas, 0 mensagens não lidas`,
    'Adicionar conta',
  ]);
});
