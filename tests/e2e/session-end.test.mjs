// How a session lasts and ends, in the real window against the local
// network behind a front that can refuse: a refresh the server could not
// answer, a session signed in without remembering, "Sair da conta", and a
// session the account server no longer renews.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { AppSession } from './lib/webdriver.mjs';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import { until } from './lib/poll.mjs';
import { assertiveText, politeText, signedInApp } from './lib/session.mjs';

const REFRESH = 'com.atproto.server.refreshSession';
const heard = (text) => `[${politeText}, ${assertiveText}].includes(${JSON.stringify(text)})`;
const postItems = "document.querySelectorAll('.post-item').length";
const isHidden = (id) => `document.getElementById('${id}').classList.contains('hidden')`;

async function accountServerFront(t) {
  const front = await startAccountServerFront(localNetwork().accountServer);
  t.after(() => front.down());
  return front;
}

// The account server's access tokens differ only by their second of issue:
// one renewed within the second of the sign-in would be the very token the
// front answers as expired. So a second passes first.
async function expireTokensForRenewal(front) {
  await sleep(1100);
  front.expireTokens();
}

const requestsTo = (front, nsid) => front.requests.filter((request) => request.nsid === nsid);

// The program started again on the same data folder: what its start says.
async function nextStart(t, configHome, accountServer) {
  const app = await AppSession.start({ env: { XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: accountServer } });
  t.after(() => app.quit());
  return app.waitFor(`(${politeText} === 'Pronto para login.' && 'Pronto para login.')
    || (${assertiveText} === 'Sessão restaurada.' && 'Sessão restaurada.')`, { what: 'the start\'s first words' });
}

// The window back at the login form with nothing of the account in it.
async function assertSignedOutPage(app, handle) {
  assert.equal(await app.execute(`return ${isHidden('login-section')}`), false, 'the login form is shown');
  assert.equal(await app.execute(`return ${isHidden('app-sections')}`), true, 'the account\'s sections are hidden');
  assert.equal(await app.execute(`return ${postItems}`), 0, 'no post is left in the page');
  assert.equal(await app.execute("return document.getElementById('identifier').value"), handle);
  assert.equal(await app.execute("return document.getElementById('appPassword').value"), '');
}

test('a like after a refresh the account server could not answer goes through at the next try', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'refresh503');
  const own = await user.post('Uma postagem para curtir depois de uma renovação falha.');
  await user.waitForTimeline([own.uri]);
  const front = await accountServerFront(t);
  const { app } = await signedInApp(t, { user, env: { LUMO_ACCOUNT_SERVER: front.url } });

  let refreshes = 0;
  front.refuse(({ nsid }) => nsid === REFRESH && ++refreshes === 1,
    { status: 503, error: 'ServiceUnavailable', message: 'fora do ar' });
  await expireTokensForRenewal(front);
  await app.press('l');
  await app.waitFor(`${assertiveText} === 'Erro ao curtir: O servidor falhou. Tente de novo mais tarde.'`, { what: 'the failed like' });
  await app.press('l');
  await app.waitFor(heard('Curtido com sucesso'), { timeout: 20000, what: 'the like at the second try' });

  assert.equal(requestsTo(front, REFRESH).length, 2);
  const { records } = await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
    { query: { repo: user.did, collection: 'app.bsky.feed.like' } });
  assert.deepEqual(records.map((record) => record.value.subject.uri), [own.uri]);
});

test('signed in without remembering, a renewed session is not restored at the next start', async (t) => {
  const front = await accountServerFront(t);
  const { app, configHome } = await signedInApp(t, { env: { LUMO_ACCOUNT_SERVER: front.url } });
  await expireTokensForRenewal(front);
  await app.press('F5');
  await until(async () => requestsTo(front, REFRESH).length, (count) => count === 1, 'the refresh');
  await app.waitFor(`${politeText}.startsWith('Feed carregado com ')`, { timeout: 20000 });
  await app.quit();

  assert.equal(await nextStart(t, configHome, front.url), 'Pronto para login.');
});

test('"Sair da conta" ends the session on the server and in the page; the next start restores nothing', async (t) => {
  const network = localNetwork();
  const front = await accountServerFront(t);
  const { app, configHome, user } = await signedInApp(t, { remember: true, env: { LUMO_ACCOUNT_SERVER: front.url } });
  assert.ok(await app.execute(`return ${postItems}`) > 0);

  // The key asks first; Esc keeps the session.
  await app.press('Ctrl+Shift+Q');
  await app.waitFor("document.getElementById('dialog-confirm') !== null", { what: 'the confirmation' });
  assert.equal(await app.execute("return document.getElementById('dialog-desc').textContent"), `Sair da conta ${user.handle}?`);
  await app.press('Esc');
  await app.waitFor("document.getElementById('dialog-confirm') === null");
  assert.equal(requestsTo(front, 'com.atproto.server.deleteSession').length, 0);
  assert.equal(await app.execute(`return ${isHidden('app-sections')}`), false);

  // The settings tab's button, confirmed.
  await app.press('Alt+s');
  await app.click(await app.find('#btn-sign-out'));
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${politeText} === 'Você saiu da conta.'`, { timeout: 20000, what: 'the sign-out' });
  await assertSignedOutPage(app, user.handle);

  const [ended] = requestsTo(front, 'com.atproto.server.deleteSession');
  assert.ok(ended, 'deleteSession reached the account server');
  const renewal = await fetch(new URL(`/xrpc/${REFRESH}`, network.accountServer),
    { method: 'POST', headers: { Authorization: `Bearer ${ended.bearer}` } });
  assert.equal(renewal.status, 400, 'the ended session\'s refresh token is refused');
  assert.equal((await renewal.json()).error, 'ExpiredToken');
  await app.quit();

  assert.equal(await nextStart(t, configHome, front.url), 'Pronto para login.');
});

test('a session the account server no longer renews brings back the login form, which says why', async (t) => {
  const front = await accountServerFront(t);
  const { app, configHome, user } = await signedInApp(t, { remember: true, env: { LUMO_ACCOUNT_SERVER: front.url } });
  front.refuse(({ nsid }) => nsid === REFRESH, { status: 400, error: 'ExpiredToken', message: 'Token has been revoked' });
  front.expireTokens();
  await app.press('F5');
  await app.waitFor(`${politeText} === 'Sua sessão expirou. Entre de novo.'`, { timeout: 20000, what: 'the expired session' });
  await assertSignedOutPage(app, user.handle);
  assert.equal(requestsTo(front, REFRESH).length, 1, 'one refused renewal ends the session');
  await app.quit();

  assert.equal(await nextStart(t, configHome, front.url), 'Pronto para login.');
});
