// The chat tab in the real window against the local network and its chat
// service: two fresh accounts converse. The window lists and opens the
// conversation, marks it read, sends, hears the other's answer through the
// poller without losing the reader's place, deletes with a confirmation
// (Esc closing only the confirmation), mutes and leaves; the ways into a
// conversation (the new-chat button, Ctrl+Shift+D, the profile's message
// button); and the texts of conversations and messages: names, message
// references, attached posts, a deleted last message, unread counts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { localNetwork } from './lib/fixtures.mjs';
import { until } from './lib/poll.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import {
  assertiveText, emitEvent, inPage, politeText, recordSpeech, signedInApp, spoken,
} from './lib/session.mjs';
import { formatExactDate } from '../../frontend/page/core/format.js';

// The window runs in UTC with exact dates, so a message's date is known here.
process.env.TZ = 'UTC';
const WINDOW = { TZ: 'UTC' };
const exactDates = async (app) => inPage(app, "state.dateFormat = 'exact';");

// A fresh account; with a name, once the AppView shows it (the chat service
// names members from there).
async function person(network, prefix, displayName = '') {
  const account = await createAccount(network, prefix);
  if (!displayName) return account;
  await account.setProfile(displayName);
  await until(() => xrpc(network.accountServer, 'app.bsky.actor.getProfile', { token: account.token, query: { actor: account.did } }),
    (profile) => profile.displayName === displayName, `the AppView did not name ${account.handle}`);
  return account;
}

// The conversation of two fresh accounts, accepted by `to` (it is a request
// for them, who do not follow `from`).
async function conversationOf(from, to) {
  const { convo } = await from.chat('getConvoForMembers', { query: { members: [to.did] } });
  await to.chat('acceptConvo', { body: { convoId: convo.id } });
  return convo;
}
const send = (from, convoId, text, extra = {}) =>
  from.chat('sendMessage', { body: { convoId, message: { text, ...extra } } });
// The conversation as `reader` sees it through the network.
const convoSeenBy = async (reader, convoId) => (await reader.chat('getConvo', { query: { convoId } })).convo;
const messagesSeenBy = async (reader, convoId) => (await reader.chat('getMessages', { query: { convoId } })).messages;
// The members text the window shows: each handle followed by a space.
const membersText = (convo) => convo.members.map((member) => `${member.handle} `).join('');

// What the chat panel shows.
const listItems = (app) => app.execute(`return [...document.querySelectorAll('#chat-list-items > .post-item')].map((item) => ({
  id: item.getAttribute('data-convo-id'), index: item.getAttribute('data-index'), author: item.getAttribute('data-author'),
  label: item.getAttribute('aria-label'), text: item.getAttribute('data-text'), role: item.getAttribute('role'),
  footer: item.querySelector('footer').textContent }));`);
const messageItems = (app) => app.execute(`return [...document.querySelectorAll('#chat-messages > .post-item')].map((item) => ({
  id: item.getAttribute('data-message-id'), index: item.getAttribute('data-index'), label: item.getAttribute('aria-label'),
  text: item.getAttribute('data-text'), shown: item.querySelector('.post-content p').textContent,
  reply: item.querySelector('.chat-reply')?.textContent ?? null, embed: item.querySelector('.chat-embed')?.textContent ?? null,
  embeddedUri: item.querySelector('.chat-embed .post-item')?.getAttribute('data-uri') ?? null }));`);
const heading = (app) => app.execute("return document.querySelector('#chat-list h3')?.textContent ?? null");
const focusedMessage = (app) => app.execute("return document.activeElement?.getAttribute('data-message-id') ?? null");
const activeId = (app) => app.execute('return document.activeElement?.id ?? null');

const messagesShown = (app, count) => app.waitFor(`document.querySelectorAll('#chat-messages > .post-item').length === ${count}`,
  { what: `${count} messages on show` });

async function openChatTab(app, spokenText) {
  await app.press('Alt+4');
  await app.waitFor(`${politeText} === ${JSON.stringify(spokenText)}`, { timeout: 20000, what: spokenText });
}

async function confirmation(app) {
  await app.waitFor("document.getElementById('dialog-confirm') === document.activeElement");
  return app.execute(`return [document.getElementById('dialog-title').textContent,
    document.getElementById('dialog-desc').textContent];`);
}

async function answerPrompt(app, answer) {
  await app.waitFor("document.getElementById('dialog-input') === document.activeElement");
  await app.type(await app.find('#dialog-input'), answer);
  await app.press('Enter');
}

test('a conversation: listed, opened and read, a message with markup sent as text, the answer heard in place, delete, mute and leave', async (t) => {
  const network = localNetwork();
  const [user, other] = await Promise.all([person(network, 'eu', 'Eu Mesma'), person(network, 'ana', 'Ana Lima')]);
  const convo = await conversationOf(other, user);
  for (const text of ['primeira', 'segunda', 'terceira']) await send(other, convo.id, text);
  const { app } = await signedInApp(t, { user, env: { ...WINDOW, LUMO_POLL_SECONDS: '1' }, before: exactDates });
  const members = membersText(await convoSeenBy(user, convo.id));

  await openChatTab(app, '1 chats carregados.');
  assert.equal(await heading(app), 'Suas Mensagens');
  assert.equal(await app.execute("return document.getElementById('btn-new-chat').textContent"), '+ Novo Chat');
  const label = `Conversa com ${members.trim()}. terceira. 3 não lidas`;
  assert.deepEqual(await listItems(app), [
    { id: convo.id, index: '0', author: members, label, text: label, role: 'menuitem', footer: '3 não lidas' },
  ]);

  // J to the conversation, Enter opens it: oldest first, the input focused.
  await app.press('j', 'Enter');
  await messagesShown(app, 3);
  assert.equal(await heading(app), `Conversa com ${members}`);
  assert.equal(await activeId(app), 'chat-input');
  const sent = (await messagesSeenBy(other, convo.id)).reverse();
  const expected = sent.map((message) => `Ana Lima, ${formatExactDate(message.sentAt)}: ${message.text}`);
  assert.deepEqual((await messageItems(app)).map(({ id, index, label: said, text, shown }) => [id, index, said, text, shown]),
    sent.map((message, i) => [message.id, String(i), expected[i], expected[i], message.text]));
  // Read up to the newest message.
  await until(() => convoSeenBy(user, convo.id), (seen) => seen.unreadCount === 0, 'the conversation was not marked read');

  // Markup and script typed into the input are sent and shown as text.
  const markup = '<b>negrito</b><script>window.__ran = 1</script><img src=x onerror="window.__ran = 2">';
  await app.type(await app.find('#chat-input'), markup);
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Enviado.'`);
  await messagesShown(app, 4);
  const [newest] = await messagesSeenBy(other, convo.id);
  assert.deepEqual([newest.text, newest.sender.did], [markup, user.did]);
  const own = (await messageItems(app))[3];
  assert.deepEqual([own.id, own.shown, own.label], [newest.id, markup, `Você, ${formatExactDate(newest.sentAt)}: ${markup}`]);
  assert.deepEqual(await app.execute(`return [document.querySelectorAll('#chat-list script, #chat-list img, #chat-list b').length,
    window.__ran ?? null, document.getElementById('chat-input').value, document.activeElement.id];`), [0, null, '', 'chat-input']);
  assert.equal(await heading(app), `Conversa com ${members}`, 'sending keeps the heading');

  // On "terceira", the other's answer arrives through the poller: said
  // once, the focus and the item stay where they were.
  await app.execute("document.querySelector('#chat-messages > .post-item').focus();");
  await app.press('j', 'j');
  assert.equal(await focusedMessage(app), sent[2].id);
  await app.execute('document.activeElement.__reader = true;');
  await recordSpeech(app);
  const answer = await send(other, convo.id, 'resposta');
  await messagesShown(app, 5);
  assert.deepEqual(await app.execute('return [document.activeElement.__reader, document.activeElement.getAttribute("data-index")];'),
    [true, '2']);
  assert.equal(await inPage(app, 'return shownList().focusedIndex;'), 2);
  assert.equal((await messageItems(app))[4].shown, 'resposta');
  await until(() => convoSeenBy(user, convo.id), (seen) => seen.unreadCount === 0, 'the answer was not marked read');
  await sleep(3000);
  assert.deepEqual(await spoken(app), ['1 nova mensagem no fim da conversa.']);

  // Delete "terceira": Esc in the confirmation closes only the confirmation.
  await app.press('Tab');
  assert.equal(await app.execute("return document.activeElement.className + ' ' + document.activeElement.getAttribute('data-id')"),
    `btn-delete-msg ${sent[2].id}`);
  await app.press('Enter');
  assert.deepEqual(await confirmation(app), ['Apagar Mensagem', 'Apagar esta mensagem para você?']);
  await app.press('Esc');
  await app.waitFor("!document.querySelector('dialog[open]')");
  assert.equal(await inPage(app, 'return state.activeConvoId;'), convo.id);
  assert.equal((await messageItems(app)).length, 5);
  assert.equal(await heading(app), `Conversa com ${members}`);

  await app.click(await app.find('#chat-messages > .post-item:nth-child(3) .btn-delete-msg'));
  await confirmation(app);
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === 'Mensagem apagada.'`);
  const left = await messageItems(app);
  assert.deepEqual(left.map(({ id, index }) => [id, index]),
    [sent[0].id, sent[1].id, newest.id, answer.id].map((id, i) => [id, String(i)]));
  assert.equal(await focusedMessage(app), newest.id, 'the focus goes to the next message');
  assert.deepEqual(await inPage(app, 'return [shownList().focusedIndex, shownList().items.length];'), [2, 4]);
  const deletedFor = async (reader) => (await messagesSeenBy(reader, convo.id)).find((m) => m.id === sent[2].id).$type;
  assert.equal(await deletedFor(user), 'chat.bsky.convo.defs#deletedMessageView');
  assert.equal(await deletedFor(other), 'chat.bsky.convo.defs#messageView', 'deleted for the user only');

  await app.click(await app.find('#btn-mute-chat'));
  await app.waitFor(`${assertiveText} === 'Conversa mutada com sucesso.'`);
  assert.equal((await convoSeenBy(user, convo.id)).muted, true);

  await app.click(await app.find('#btn-leave-chat'));
  assert.deepEqual(await confirmation(app), ['Sair da Conversa', 'Deseja realmente sair desta conversa?']);
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === 'Você saiu da conversa.'`);
  await app.waitFor(`${politeText} === 'Nenhum chat.'`);
  assert.equal(await app.execute("return document.querySelector('#chat-list-items p')?.textContent"), 'Nenhum chat encontrado.');
  assert.deepEqual(await inPage(app, 'return [state.activeConvoId, shownList().items.length];'), ['', 0]);
});

test('ways in: the new-chat button, Ctrl+Shift+D on a post and the profile\'s message button; Esc back to the list', async (t) => {
  const network = localNetwork();
  const [user, other] = await Promise.all([person(network, 'eu'), person(network, 'ana', 'Ana Lima')]);
  await user.follow(other.did);
  const post = await other.post('Fala comigo');
  await user.waitForTimeline([post.uri]);
  const { app } = await signedInApp(t, { user, env: WINDOW });

  await openChatTab(app, 'Nenhum chat.');
  assert.equal(await app.execute("return document.querySelector('#chat-list-items p')?.textContent"), 'Nenhum chat encontrado.');

  // A handle nobody has: said, and the list stays.
  await app.click(await app.find('#btn-new-chat'));
  await answerPrompt(app, 'ninguem-aqui.test');
  await app.waitFor(`${assertiveText} === 'Não foi possível encontrar a pessoa com este handle.'`);
  assert.equal(await app.execute("return document.querySelector('#chat-list-items p')?.textContent"), 'Nenhum chat encontrado.');

  // The other's handle, typed with its "@": the conversation, named.
  await app.click(await app.find('#btn-new-chat'));
  await answerPrompt(app, `@${other.handle}`);
  await app.waitFor("document.querySelector('#chat-list h3')?.textContent === 'Conversa com Ana Lima'");
  assert.equal(await activeId(app), 'chat-input');
  const convo = await conversationOf(user, other);
  assert.equal(await inPage(app, 'return state.activeConvoId;'), convo.id);

  // Esc in the input goes back to the list, onto the conversation left.
  await app.press('Esc');
  await app.waitFor(`${politeText} === '1 chats carregados.'`);
  assert.equal(await app.execute("return document.activeElement.getAttribute('data-convo-id')"), convo.id);
  assert.equal(await inPage(app, 'return state.activeConvoId;'), '');
  // On the list, J at the last conversation says there is no more; Esc does nothing.
  await recordSpeech(app);
  await app.press('j', 'Esc');
  await app.waitFor('window.__spoken.length >= 2');
  assert.deepEqual(await spoken(app), ['Carregando mais chats...', 'Todos os chats recentes foram carregados.']);
  assert.equal((await listItems(app)).length, 1);
  assert.deepEqual(await inPage(app, 'return [state.activeConvoId, shownList().items.length];'), ['', 1]);

  // A refresh of the list keeps the reader on the conversation, now with
  // the other's message unread; one that finds the list as it was says nothing.
  await send(other, convo.id, 'oi de novo');
  assert.equal(await emitEvent(app, 'new_chat_messages'), true);
  await app.waitFor(`document.activeElement.getAttribute('aria-label')?.endsWith('oi de novo. 1 não lidas')
    && document.activeElement.getAttribute('data-convo-id') === ${JSON.stringify(convo.id)}`, { what: 'the refreshed conversation focused' });
  await inPage(app, "const { tabEntry } = await import('./core/tabs.js'); await tabEntry('chat').refresh();");
  assert.deepEqual(await spoken(app),
    ['Carregando mais chats...', 'Todos os chats recentes foram carregados.', '1 chats carregados.']);

  // Ctrl+Shift+D on the other's post in the timeline.
  await app.press('Alt+1');
  await app.waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(post.uri)}`);
  await app.press('Ctrl+Shift+D');
  await app.waitFor(`document.querySelector('#chat-list h3')?.textContent === ${JSON.stringify(`Conversa com ${other.handle}`)}`);
  assert.deepEqual(await inPage(app, 'return [state.currentTab, state.activeConvoId];'), ['chat', convo.id]);

  // The profile's message button: the list load that the tab switch starts
  // answers after the conversation was asked for, and is dropped.
  await app.press('Esc');
  await app.waitFor(`${politeText} === '1 chats carregados.'`);
  await app.press('Ctrl+Shift+P');
  await app.waitFor("document.activeElement.id === 'direct-profile-input'");
  await app.type(await app.find('#direct-profile-input'), other.handle);
  await app.press('Enter');
  await app.waitFor("document.getElementById('btn-message')", { timeout: 30000 });
  await app.click(await app.find('#btn-message'));
  await app.waitFor(`document.querySelector('#chat-list h3')?.textContent === ${JSON.stringify(`Conversa com ${other.handle}`)}
    && document.getElementById('chat-list').getAttribute('aria-busy') === 'false'`, { timeout: 30000, what: 'the conversation, the list answered' });
  assert.equal(await app.execute("return !!document.getElementById('chat-messages') && !document.getElementById('chat-list-items')"), true);
  assert.deepEqual(await inPage(app, 'return [state.currentTab, state.activeConvoId];'), ['chat', convo.id]);
});

test('what conversations and messages say: names, message references, attached posts, a deleted last message', async (t) => {
  const network = localNetwork();
  const [user, other, third] = await Promise.all([
    person(network, 'eu'), person(network, 'ana', 'Ana Lima'), person(network, 'caio', 'Caio'),
  ]);
  const attached = await other.post('Post anexado');
  await until(() => xrpc(network.accountServer, 'app.bsky.feed.getPosts', { token: user.token, query: { uris: [attached.uri] } }),
    (answer) => answer.posts.length === 1, 'the AppView did not index the attached post');
  const rkey = attached.uri.split('/').pop();

  // With the other: references to a message on the page and to one that is
  // not, an embedded post, links to a post that exists and to one that does
  // not, and a last message the user deleted for themselves.
  const convo = await conversationOf(other, user);
  const asked = await send(other, convo.id, 'vamos?');
  const reference = (messageId) => ({
    facets: [{
      index: { byteStart: 0, byteEnd: 3 },
      features: [{ $type: 'chat.bsky.convo.defs#messageRef', messageId }],
    }],
  });
  await send(other, convo.id, 'sim', reference(asked.id));
  await send(other, convo.id, 'ok!', reference('nao-esta-aqui'));
  await send(other, convo.id, 'olha', { embed: { $type: 'app.bsky.embed.record', record: { uri: attached.uri, cid: attached.cid } } });
  await send(other, convo.id, `veja https://bsky.app/profile/${other.did}/post/${rkey} agora`);
  const missing = `at://${other.handle}/app.bsky.feed.post/3zzzzzzzzzzzz`;
  await send(other, convo.id, `e https://bsky.app/profile/${other.handle}/post/3zzzzzzzzzzzz?x=1`);
  const last = await send(other, convo.id, 'apagada');
  await user.chat('deleteMessageForSelf', { body: { convoId: convo.id, messageId: last.id } });
  // With the third, where the user wrote last: nothing unread.
  const quiet = await conversationOf(user, third);
  await send(user, quiet.id, 'oi, Caio');

  const { app } = await signedInApp(t, { user, env: WINDOW, before: exactDates });
  const seen = new Map((await user.chat('listConvos')).convos.map((each) => [each.id, each]));
  const members = membersText(seen.get(convo.id));
  const unread = seen.get(convo.id).unreadCount;
  assert.ok(unread > 0);

  await openChatTab(app, '2 chats carregados.');
  const items = new Map((await listItems(app)).map((item) => [item.id, item]));
  assert.deepEqual([items.get(convo.id).label, items.get(convo.id).footer],
    [`Conversa com ${members.trim()}. . ${unread} não lidas`, `${unread} não lidas`]);
  assert.deepEqual([items.get(quiet.id).label, items.get(quiet.id).footer],
    [`Conversa com ${membersText(seen.get(quiet.id)).trim()}. oi, Caio`, '0 não lidas']);

  await app.execute(`document.querySelector('#chat-list-items > [data-convo-id="${convo.id}"]').focus();`);
  await app.press('Enter');
  await messagesShown(app, 6);
  await app.waitFor("![...document.querySelectorAll('.chat-embed')].some((box) => box.textContent === 'Carregando post anexado...')",
    { what: 'the attached posts' });
  const sent = (await messagesSeenBy(user, convo.id)).filter((m) => m.$type.endsWith('#messageView')).reverse();
  const said = (i, text) => `Ana Lima, ${formatExactDate(sent[i].sentAt)}: ${text}`;
  const shown = await messageItems(app);
  // attached: the address of the post shown in the message, or the box's text.
  assert.deepEqual(shown.map(({ id, label, reply, embed, embeddedUri }) => ({ id, label, reply, attached: embeddedUri ?? embed })), [
    { id: sent[0].id, label: said(0, 'vamos?'), reply: null, attached: null },
    { id: sent[1].id, label: `Respondendo a mensagem: vamos?, ${said(1, 'sim')}`, reply: 'Respondendo a: vamos?', attached: null },
    { id: sent[2].id, label: `Respondendo a mensagem: Mensagem anterior, ${said(2, 'ok!')}`,
      reply: 'Respondendo a: Mensagem anterior', attached: null },
    { id: sent[3].id, label: said(3, 'olha'), reply: null, attached: attached.uri },
    { id: sent[4].id, label: said(4, sent[4].text), reply: null, attached: attached.uri },
    { id: sent[5].id, label: said(5, sent[5].text), reply: null, attached: `Link anexado: ${missing}` },
  ]);
  // The attached posts are shown, not listed: J and K walk the messages only.
  assert.deepEqual(await app.execute(`return [...document.querySelectorAll('.chat-embed .post-item')].map((post) =>
    [post.tabIndex, post.getAttribute('aria-label').startsWith('Ana Lima')]);`), [[-1, true], [-1, true]]);
  assert.equal(await inPage(app, 'return shownList().items.length;'), 6);

  // The other's own message reads "Você" on the other's side too.
  await app.press('Esc');
  await app.waitFor(`document.querySelector('#chat-list-items > [data-convo-id="${quiet.id}"]')`);
  await app.execute(`document.querySelector('#chat-list-items > [data-convo-id="${quiet.id}"]').focus();`);
  await app.press('Enter');
  await messagesShown(app, 1);
  const [own] = await messagesSeenBy(user, quiet.id);
  assert.equal((await messageItems(app))[0].label, `Você, ${formatExactDate(own.sentAt)}: oi, Caio`);
});
