// Message requests in the real window against the local network: the
// conversations that people the user does not follow start are listed
// apart, under "Pedidos de mensagem"; Y accepts one (the network then
// lists it among the user's conversations), Shift+Y declines one after a
// confirmation (the user leaves it); writing to someone the user blocked
// is refused with the reason said; and a request is announced as new
// messages only once the user chose to hear requests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { until } from './lib/poll.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { setTimeout as sleep } from 'node:timers/promises';
import { assertiveText, inPage, politeText, recordSpeech, signedInApp, spoken } from './lib/session.mjs';

// A conversation `from` starts with `to`, with one message.
async function startsWith(from, to, text) {
  const { convo } = await from.chat('getConvoForMembers', { query: { members: [to.did] } });
  await from.chat('sendMessage', { body: { convoId: convo.id, message: { text } } });
  return convo;
}
const membersOf = async (reader, convoId) => (await reader.chat('getConvo', { query: { convoId } })).convo.members
  .map((member) => `${member.handle} `).join('');
const idsWith = async (reader, status) => (await reader.chat('listConvos', { query: { status } })).convos.map(({ id }) => id);

const panel = (app) => app.execute(`const items = (selector) => [...document.querySelectorAll(selector)]
  .map((item) => [item.getAttribute('data-convo-id'), item.getAttribute('aria-label'), item.getAttribute('role')]);
  return { convos: items('#chat-list-items > .post-item'), requests: items('#chat-request-items > .post-item'),
    menu: document.getElementById('chat-request-items')?.getAttribute('role') ?? null,
    heading: document.getElementById('chat-requests-title')?.textContent ?? null };`);
const focusConvo = (app, convoId) => app.execute(`document.querySelector('[data-convo-id="${convoId}"]').focus();`);
const focusedConvo = (app) => app.execute("return document.activeElement?.getAttribute('data-convo-id') ?? null");

// Once the AppView knows that `account` relates to `did` so (`following`,
// `blocking`): the chat service asks it.
const seenByAppView = (network, account, did, relation) => until(() => xrpc(network.accountServer,
  'app.bsky.graph.getRelationships', { token: account.token, query: { actor: account.did, others: [did] } }),
(answer) => !!answer.relationships?.[0]?.[relation], `the AppView did not see the ${relation}`);

async function block(network, account, did) {
  await xrpc(network.accountServer, 'com.atproto.repo.createRecord', {
    token: account.token,
    body: { repo: account.did, collection: 'app.bsky.graph.block',
      record: { $type: 'app.bsky.graph.block', subject: did, createdAt: new Date().toISOString() } },
  });
  await seenByAppView(network, account, did, 'blocking');
}

test('requests listed apart, one accepted with Y and one declined with Shift+Y, each confirmed by the network', async (t) => {
  const network = localNetwork();
  const [user, friend, bob, carol] = await Promise.all(['eu', 'amiga', 'bob', 'carol'].map((prefix) => createAccount(network, prefix)));
  await user.follow(friend.did);
  await seenByAppView(network, user, friend.did, 'following');
  const known = await startsWith(friend, user, 'oi, amiga aqui');
  const fromBob = await startsWith(bob, user, 'posso falar?');
  const fromCarol = await startsWith(carol, user, 'compre agora');
  assert.deepEqual(await idsWith(user, 'accepted'), [known.id], 'only the friend\'s conversation is accepted');
  const { app } = await signedInApp(t, { user });

  await app.press('Alt+4');
  await app.waitFor(`${politeText} === '1 chats carregados. 2 pedidos de mensagem.'`, { timeout: 20000, what: 'the list' });
  const [knownMembers, bobMembers, carolMembers] = await Promise.all([known, fromBob, fromCarol]
    .map(({ id }) => membersOf(user, id)));
  const request = (convo, members, text) => [convo.id, `Pedido de mensagem de ${members.trim()}. ${text}`, 'menuitem'];
  assert.deepEqual(await panel(app), {
    convos: [[known.id, `Conversa com ${knownMembers.trim()}. oi, amiga aqui. 1 não lidas`, 'menuitem']],
    // Newest first, as the network lists them.
    requests: [request(fromCarol, carolMembers, 'compre agora'), request(fromBob, bobMembers, 'posso falar?')],
    menu: 'menu', heading: 'Pedidos de mensagem',
  });

  // Y on a conversation already accepted does nothing; J walks on into the
  // requests.
  await focusConvo(app, known.id);
  await app.press('y');
  assert.equal(await app.execute(`return ${politeText}`), '1 chats carregados. 2 pedidos de mensagem.', 'nothing began');
  await app.press('j', 'j');
  assert.equal(await focusedConvo(app), fromBob.id);
  await app.press('y');
  await app.waitFor(`${assertiveText} === 'Pedido aceito. A conversa está na sua lista.'`);
  await app.waitFor(`${politeText} === '2 chats carregados. 1 pedido de mensagem.'`);
  assert.deepEqual((await idsWith(user, 'accepted')).sort(), [known.id, fromBob.id].sort());
  assert.deepEqual(await idsWith(user, 'request'), [fromCarol.id]);
  assert.equal(await focusedConvo(app), fromBob.id, 'the focus goes along with the accepted conversation');

  // Shift+Y on Carol's: cancelled, nothing changes; confirmed, she is gone.
  await focusConvo(app, fromCarol.id);
  await app.press('Shift+Y');
  await app.waitFor("document.getElementById('dialog-confirm') === document.activeElement");
  assert.deepEqual(await app.execute(`return [document.getElementById('dialog-title').textContent,
    document.getElementById('dialog-desc').textContent];`),
  ['Recusar Pedido', 'Recusar este pedido de mensagem? A conversa sai da sua lista.']);
  await app.press('Esc');
  await app.waitFor("!document.querySelector('dialog[open]')");
  assert.deepEqual(await idsWith(user, 'request'), [fromCarol.id]);
  await focusConvo(app, fromCarol.id);
  await app.press('Shift+Y');
  await app.waitFor("document.getElementById('dialog-confirm') === document.activeElement");
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === 'Pedido recusado.'`);
  await app.waitFor(`${politeText} === '2 chats carregados.'`);
  const { requests, heading } = await panel(app);
  assert.deepEqual([requests, heading], [[], null]);
  assert.deepEqual(await idsWith(user, 'request'), []);
  assert.deepEqual((await idsWith(user, 'accepted')).sort(), [known.id, fromBob.id].sort());
});

test('a request from someone the user blocked: opened, the answer refused with the reason, nothing written', async (t) => {
  const network = localNetwork();
  const [user, dave] = await Promise.all([createAccount(network, 'eu'), createAccount(network, 'dave')]);
  const convo = await startsWith(dave, user, 'me responde');
  await block(network, user, dave.did);
  const { app } = await signedInApp(t, { user });

  await app.press('Alt+4');
  await app.waitFor(`${politeText} === 'Nenhum chat. 1 pedido de mensagem.'`, { timeout: 20000, what: 'the list' });
  await focusConvo(app, convo.id);
  await app.press('Enter');
  await app.waitFor("document.querySelectorAll('#chat-messages > .post-item').length === 1");
  await app.type(await app.find('#chat-input'), 'não devia chegar');
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Erro ao enviar: Há um bloqueio entre você e esta conta.'`);
  const { messages } = await dave.chat('getMessages', { query: { convoId: convo.id } });
  assert.deepEqual(messages.map(({ text }) => text), ['me responde']);
  assert.deepEqual(await idsWith(user, 'request'), [convo.id], 'still a request');
});

test('a request is heard as new messages only with "Ouvir pedidos de mensagem" on, which is kept', async (t) => {
  const network = localNetwork();
  const [user, stranger] = await Promise.all([createAccount(network, 'eu'), createAccount(network, 'estranho')]);
  const { app } = await signedInApp(t, { user, env: { LUMO_POLL_SECONDS: '1' } });
  const heard = "const { ChatSettingsService } = await import('./core/api.js'); return ChatSettingsService.GetHearRequests();";
  assert.equal(await inPage(app, heard), false, 'off by default');

  // Off: the poller checks several times and says nothing of the request.
  await recordSpeech(app);
  const convo = await startsWith(stranger, user, 'primeira');
  await sleep(4000);
  assert.deepEqual(await spoken(app), []);

  await app.press('Alt+S');
  const box = await app.find('#setting-hear-requests');
  assert.equal(await app.execute("return document.getElementById('setting-hear-requests').checked"), false);
  await app.click(box);
  await app.waitFor(`${assertiveText} === 'Pedidos de mensagem serão ouvidos.'`);
  assert.equal(await inPage(app, heard), true);

  // On: the request's unread messages now count, and are announced.
  await app.press('Alt+1');
  await recordSpeech(app);
  await stranger.chat('sendMessage', { body: { convoId: convo.id, message: { text: 'segunda' } } });
  await app.waitFor("window.__spoken.includes('Novas mensagens de chat recebidas')", { timeout: 15000, what: 'the request heard' });
  assert.deepEqual(await idsWith(user, 'request'), [convo.id], 'still a request');
});
