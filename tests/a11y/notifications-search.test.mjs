// What a screen-reader user hears on the notifications and search tabs: a
// merged like item's summary, the mentions filter, the poller's word of a
// new notification and of a new chat message, and a found post's summary. Run through tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount, xrpc } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);

const reader = screenReaderForTests({ skip });

const focusedLabel = (app) => app.execute("return document.activeElement.getAttribute('aria-label')");

// An account whose post three others like and one of them mentions it.
async function likedAccount() {
  const owner = await createAccount(network, 'ouvir');
  const post = await owner.post('Um post para curtir');
  await owner.waitForTimeline([post.uri]);
  const fans = await Promise.all(['ana', 'bia', 'caio'].map((prefix) => createAccount(network, prefix)));
  for (const fan of fans) await fan.like(post);
  await fans[0].post(`Oi @${owner.handle}`, {
    facets: [{ index: { byteStart: 3, byteEnd: 4 + owner.handle.length },
      features: [{ $type: 'app.bsky.richtext.facet#mention', did: owner.did }] }],
  });
  for (const deadline = Date.now() + 15000; ;) {
    const { notifications } = await xrpc(network.accountServer, 'app.bsky.notification.listNotifications',
      { token: owner.token, query: { limit: '50' } });
    if (notifications.length >= 4) return { owner, fans };
    assert.ok(Date.now() < deadline, `the AppView listed ${notifications.length} of 4 notifications`);
    await sleep(200);
  }
}

async function signIn(user, env = {}) {
  reader.speech.redact(user.password);
  await reader.speech.waitForQuiet();
  const session = await startApp({ accountServer: network.accountServer, env });
  await reader.speech.waitForSpeech('Pronto para login.', { after: reader.speech.mark(), timeout: 15000 });
  await fillLogin(session.app, user.handle, user.password);
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys('Return');
  await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
  return session;
}

test('a merged like item speaks its authors and verb; the mentions filter says so and counts what it shows', { skip }, async () => {
  assert.ok(network);
  const { owner, fans } = await likedAccount();
  const { app, stop } = await signIn(owner);
  try {
    await reader.speech.waitForQuiet();
    let mark = reader.speech.mark();
    await pressKeys('alt+2');
    await reader.speech.waitForSpeech('2 notificações carregadas.', { after: mark, timeout: 30000 });
    const mention = await focusedLabel(app);
    assert.match(mention, /mencionou você/);

    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('j');
    await app.waitFor("document.activeElement.getAttribute('data-index') === '1'");
    const merged = await focusedLabel(app);
    assert.ok(merged.startsWith(`${fans[2].handle} e outras 2 pessoas`), merged);
    assert.match(merged, /curtiram seu post: Um post para curtir/);
    await reader.speech.waitForSpeech(merged, { after: mark, timeout: 10000 });

    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('ctrl+shift+r');
    await reader.speech.waitForSpeech('Exibindo apenas menções.', { after: mark, timeout: 10000 });
    await reader.speech.waitForSpeech('1 notificações carregadas.', { after: mark, timeout: 30000 });
  } finally {
    await stop();
  }
});

test('a like made elsewhere is said on the timeline tab by the poller', { skip }, async () => {
  assert.ok(network);
  const owner = await createAccount(network, 'avisar');
  const post = await owner.post('Curta isto');
  await owner.waitForTimeline([post.uri]);
  const { stop } = await signIn(owner, { LUMO_POLL_SECONDS: '1' });
  try {
    const fan = await createAccount(network, 'fa');
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await fan.like(post);
    await reader.speech.waitForSpeech('Novas notificações recebidas', { after: mark, timeout: 30000 });
  } finally {
    await stop();
  }
});

test('a chat message from another account is said on the timeline tab by the poller', { skip }, async () => {
  assert.ok(network);
  const [owner, friend] = await Promise.all([createAccount(network, 'conversa'), createAccount(network, 'amiga')]);
  const { convo } = await friend.chat('getConvoForMembers', { query: { members: [owner.did] } });
  // A request for owner, who does not follow friend, until accepted.
  await owner.chat('acceptConvo', { body: { convoId: convo.id } });
  const { stop } = await signIn(owner, { LUMO_POLL_SECONDS: '1', LUMO_CHAT_SERVICE_DID: network.chatServiceDid });
  try {
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await friend.chat('sendMessage', { body: { convoId: convo.id, message: { text: 'Oi, tudo bem?' } } });
    await reader.speech.waitForSpeech('Novas mensagens de chat recebidas', { after: mark, timeout: 30000 });
  } finally {
    await stop();
  }
});

test('a found post speaks its summary as J reaches it', { skip }, async () => {
  assert.ok(network);
  const user = await createAccount(network, 'busca');
  const { app, stop } = await signIn(user);
  try {
    await pressKeys('ctrl+f');
    await app.waitFor("document.activeElement.id === 'search-input'");
    await app.execute("document.getElementById('search-input').value = 'café';");
    await reader.speech.waitForQuiet();
    let mark = reader.speech.mark();
    await pressKeys('Return');
    await reader.speech.waitForSpeech(/Encontrados \d+ posts\./, { after: mark, timeout: 30000 });
    const count = await app.execute("return document.querySelectorAll('#search-results > .post-item').length");
    assert.ok(count >= 2, `${count} posts found`);

    // The list is prepared by the test; the key under test is J.
    await app.execute("document.querySelector('#search-results > .post-item').focus();");
    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('j');
    await app.waitFor("document.activeElement.getAttribute('data-index') === '1'");
    await reader.speech.waitForSpeech(await focusedLabel(app), { after: mark, timeout: 10000 });
  } finally {
    await stop();
  }
});
