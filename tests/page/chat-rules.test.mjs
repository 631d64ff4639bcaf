// The chat tab's texts under Node: what a conversation and a message say,
// the post a message carries, and the words for new messages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  attachedPostUri, conversationText, listLoadedText, messageText, newMessagesText, reactionChoices, reactionDoneText,
  requestText,
} from '../../frontend/page/tabs/chat-rules.js';

test('a conversation says its members, its last message and, only when above 0, the unread count', () => {
  const cases = [
    [{ members: 'eu.test ana.test ', lastMessage: 'oi', unreadCount: 3 }, 'Conversa com eu.test ana.test. oi. 3 não lidas'],
    [{ members: 'eu.test ana.test ', lastMessage: 'oi', unreadCount: 0 }, 'Conversa com eu.test ana.test. oi'],
    // Muted: its unread messages count for nothing.
    [{ members: 'eu.test ana.test ', lastMessage: 'oi', unreadCount: 4, muted: true }, 'Conversa com eu.test ana.test. oi. Silenciada'],
    // The last message was deleted.
    [{ members: ' eu.test ', lastMessage: '', unreadCount: 1 }, 'Conversa com eu.test. . 1 não lidas'],
    [{ members: '', lastMessage: 'oi', unreadCount: 0 }, 'Conversa com . oi'],
  ];
  for (const [convo, spoken] of cases) assert.equal(conversationText(convo), spoken, JSON.stringify(convo));
});

test('a request says who asks and what they wrote, apart from the conversations', () => {
  assert.equal(requestText({ members: ' eu.test bob.test ', lastMessage: 'posso falar?' }),
    'Pedido de mensagem de eu.test bob.test. posso falar?');
  assert.equal(requestText({ members: 'bob.test ', lastMessage: 'oi\u202E\nvocê' }), 'Pedido de mensagem de bob.test. oi você');
  const cases = [
    [2, 0, '2 chats carregados.'],
    [0, 0, 'Nenhum chat.'],
    [1, 1, '1 chats carregados. 1 pedido de mensagem.'],
    [0, 3, 'Nenhum chat. 3 pedidos de mensagem.'],
  ];
  for (const [conversations, requests, said] of cases) assert.equal(listLoadedText(conversations, requests), said);
});

test('a message says the message it answers, then its sender and date, then its text', () => {
  const cases = [
    [{ sender: 'Ana', text: 'oi' }, 'há 2 minutos', 'Ana, há 2 minutos: oi'],
    [{ sender: 'Ana', text: 'oi' }, '', 'Ana: oi'],
    [{ sender: '', text: 'oi' }, 'há 2 minutos', 'oi'],
    [{ sender: 'Você', text: 'sim', replyToMessageText: 'vamos?' }, 'agora mesmo',
      'Respondendo a mensagem: vamos?, Você, agora mesmo: sim'],
    [{ sender: 'Ana', text: '', replyToMessageText: 'Mensagem anterior' }, '',
      'Respondendo a mensagem: Mensagem anterior, Ana: '],
    [{ sender: 'Ana', text: 'oi', reactions: '❤️ de bob.test, 👍 de Você' }, '', 'Ana: oi. Reações: ❤️ de bob.test, 👍 de Você'],
  ];
  for (const [message, date, spoken] of cases) assert.equal(messageText(message, date), spoken, JSON.stringify(message));
});

test('the reaction menu names each emoji in Portuguese; one already the user\'s is taken back when chosen', () => {
  const choices = reactionChoices(['👍']);
  assert.deepEqual(choices.map(({ value, label }) => [value, label]), [
    ['❤️', 'Coração'], ['👍', 'Joinha, sua reação: escolher retira'], ['😂', 'Risada'], ['😮', 'Surpresa'], ['😢', 'Tristeza'],
  ]);
  assert.equal(reactionDoneText(choices[0]), 'Você reagiu com Coração.');
  assert.equal(reactionDoneText(choices[1]), 'Reação Joinha retirada.');
  assert.ok(reactionChoices().every(({ own }) => !own));
});

test('the post a message carries: its embed, else its first link to a post on the web app', () => {
  const web = 'https://bsky.app';
  const cases = [
    [{ embedUri: 'at://did:plc:a/app.bsky.feed.post/1', text: 'https://bsky.app/profile/b.test/post/2' },
      'at://did:plc:a/app.bsky.feed.post/1'],
    [{ text: 'veja https://bsky.app/profile/ana.test/post/3kabc e comente' }, 'at://ana.test/app.bsky.feed.post/3kabc'],
    [{ text: 'http://bsky.app/profile/did:plc:xyz/post/3kabc?ref=1' }, 'at://did:plc:xyz/app.bsky.feed.post/3kabc'],
    [{ text: 'https://bsky.app/profile/ana.test/post/3kabc/liked-by' }, 'at://ana.test/app.bsky.feed.post/3kabc'],
    [{ text: 'a https://bsky.app/profile/a.test/post/1 e https://bsky.app/profile/b.test/post/2' },
      'at://a.test/app.bsky.feed.post/1'],
    // Not a post on the web app.
    [{ text: 'https://bsky.app/profile/ana.test' }, ''],
    [{ text: 'https://bsky.app.example.com/profile/ana.test/post/1' }, ''],
    [{ text: 'https://example.com/profile/ana.test/post/1' }, ''],
    [{ text: 'ftp://bsky.app/profile/ana.test/post/1' }, ''],
    [{ text: '' }, ''],
    [{}, ''],
  ];
  for (const [message, uri] of cases) assert.equal(attachedPostUri(message, web), uri, JSON.stringify(message));
  assert.equal(attachedPostUri({ text: 'http://localhost:8080/profile/a.test/post/9' }, 'http://localhost:8080'),
    'at://a.test/app.bsky.feed.post/9', 'a web app with a port');
  assert.equal(attachedPostUri({ text: 'https://bsky.app/profile/a.test/post/9' }, 'not an address'), '');
});

test('new messages are counted in words', () => {
  assert.equal(newMessagesText(1), '1 nova mensagem no fim da conversa.');
  assert.equal(newMessagesText(4), '4 novas mensagens no fim da conversa.');
});
