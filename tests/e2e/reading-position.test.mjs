// A reading position that lasts: the timeline and the notifications open
// again on the item the reader was on, after a tab switch and after a
// restart, saying how many newer items are above; Shift+U goes to the
// oldest unread one; a kept post since deleted gives way to the nearest
// newer one, and the reader is told.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AppSession } from './lib/webdriver.mjs';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, writePosts, xrpc } from './lib/accounts.mjs';
import { until } from './lib/poll.mjs';
import { focused, inPage, politeText, signedInApp } from './lib/session.mjs';

const keptPlace = (app, list) => inPage(app, `const { ReadingPositionService } = await import('./core/api.js');
  return ReadingPositionService.GetReadingPosition(${JSON.stringify(list)});`);

async function waitUntilKept(app, list, uri) {
  await until(() => keptPlace(app, list), (kept) => kept.postUri === uri, `${list} kept at ${uri}`);
}

// A post by `fan` that mentions `reader`: a notification of the reader's.
function mention(fan, reader, text) {
  const tag = `@${reader.handle}`;
  return fan.post(`${tag} ${text}`, {
    facets: [{
      index: { byteStart: 0, byteEnd: Buffer.byteLength(tag) },
      features: [{ $type: 'app.bsky.richtext.facet#mention', did: reader.did }],
    }],
  });
}

async function timelineOf(network, reader) {
  const feed = await xrpc(network.accountServer, 'app.bsky.feed.getTimeline', { token: reader.token, query: { limit: '100' } });
  return feed.feed.map((item) => item.post.uri);
}

test('the timeline and the notifications open where the reader stopped, across a tab switch and a restart', async (t) => {
  const network = localNetwork();
  const [author, reader, fan] = await Promise.all(['autor', 'leitor', 'fa'].map((prefix) => createAccount(network, prefix)));
  const written = await writePosts(network, author, 12, (i) => `Post ${i + 1} do autor.`, Date.now() - 3600000, 60000);
  await reader.follow(author.did);
  await reader.waitForTimeline(written.map((post) => post.uri));
  for (const n of [1, 2, 3, 4]) await mention(fan, reader, `menção ${n}`);
  // Newest first: the item at index i is written[11 - i].
  const atIndex = (index) => written[11 - index].uri;

  const env = { LUMO_ACCOUNT_SERVER: network.accountServer };
  const { app, configHome } = await signedInApp(t, { user: reader, remember: true, env });
  assert.equal((await focused(app)).uri, atIndex(0));
  await app.press('j', 'j', 'j', 'j', 'j', 'j');
  assert.equal((await focused(app)).uri, atIndex(6));
  await waitUntilKept(app, 'timeline', atIndex(6));

  // The notifications keep their own place across a switch to the timeline.
  await app.press('Alt+2');
  await app.waitFor(`${politeText} === '4 notificações carregadas.'`, { timeout: 20000 });
  await app.press('j', 'j');
  const third = (await focused(app)).uri;
  await waitUntilKept(app, 'notifications', third);
  await app.press('Alt+1');
  assert.equal((await focused(app)).uri, atIndex(6), 'the timeline keeps its focus across a tab switch');
  await app.press('Alt+2');
  await app.waitFor(`${politeText} === '4 notificações carregadas. 2 notificações novas acima.'`, { timeout: 20000 });
  assert.equal((await focused(app)).uri, third);
  await app.press('Alt+1');
  await app.quit();

  // After a restart: the 7th post, six newer above; Shift+U the oldest
  // unread, "." the top.
  const again = await AppSession.start({ env: { XDG_CONFIG_HOME: configHome, ...env } });
  t.after(() => again.quit());
  await again.waitFor(`${politeText} === 'Feed carregado com 12 posts. 6 posts novos acima.'`, { timeout: 30000 });
  assert.equal((await focused(again)).uri, atIndex(6));
  await again.press('Alt+1');
  assert.equal((await focused(again)).uri, atIndex(6));
  await again.press('Shift+U');
  assert.equal((await focused(again)).uri, atIndex(5));
  await again.press('.');
  assert.equal((await focused(again)).uri, atIndex(0));
  await again.press('Shift+U');
  assert.equal((await focused(again)).uri, atIndex(5), 'the unread ones stay where the list opened');

  // The kept post deleted: the nearest newer one stands in, and it is said.
  await again.press('j');
  await waitUntilKept(again, 'timeline', atIndex(6));
  const gone = atIndex(6);
  await again.quit();
  await xrpc(network.accountServer, 'com.atproto.repo.deleteRecord', {
    token: author.token, body: { repo: author.did, collection: 'app.bsky.feed.post', rkey: gone.split('/').pop() },
  });
  await until(() => timelineOf(network, reader), (uris) => !uris.includes(gone), 'the AppView still lists the deleted post');
  const thirdRun = await AppSession.start({ env: { XDG_CONFIG_HOME: configHome, ...env } });
  t.after(() => thirdRun.quit());
  await thirdRun.waitFor(`${politeText} === 'Feed carregado com 11 posts. O item onde você parou não está mais na lista; o foco está no mais próximo dele. 5 posts novos acima.'`,
    { timeout: 30000 });
  assert.equal((await focused(thirdRun)).uri, atIndex(5));
});

test('a conversation opened from the list goes back to the message the reader was on, saying how many came after it', async (t) => {
  const network = localNetwork();
  const [reader, friend] = await Promise.all([createAccount(network, 'leitora'), createAccount(network, 'amiga')]);
  const { convo } = await friend.chat('getConvoForMembers', { query: { members: [reader.did] } });
  // A request for reader, who does not follow friend, until accepted.
  await reader.chat('acceptConvo', { body: { convoId: convo.id } });
  for (const n of [1, 2, 3, 4, 5]) await friend.chat('sendMessage', { body: { convoId: convo.id, message: { text: `mensagem ${n}` } } });
  const { app } = await signedInApp(t, { user: reader });
  const messageIds = () => app.execute("return [...document.querySelectorAll('#chat-messages > .post-item')].map((item) => item.getAttribute('data-message-id'))");
  const focusedMessage = () => app.execute("return document.activeElement?.getAttribute('data-message-id') ?? document.activeElement?.id");

  await app.press('Alt+4');
  await app.waitFor(`${politeText} === '1 chats carregados.'`, { timeout: 20000 });
  await app.press('j', 'Enter');
  await app.waitFor("document.querySelectorAll('#chat-messages > .post-item').length === 5");
  assert.equal(await focusedMessage(), 'chat-input', 'a conversation never read opens on its input');
  const ids = await messageIds();
  await app.execute("document.querySelector('#chat-messages > .post-item').focus();");
  await app.press('j');
  assert.equal(await focusedMessage(), ids[1]);
  await waitUntilKept(app, `chat:${convo.id}`, ids[1]);

  await app.press('Esc');
  await app.waitFor(`document.activeElement?.getAttribute('data-convo-id') === ${JSON.stringify(convo.id)}`);
  await app.press('Enter');
  await app.waitFor(`${politeText} === '3 mensagens novas abaixo.'`);
  assert.equal(await focusedMessage(), ids[1]);
});
