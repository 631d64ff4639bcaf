// The notice of a post by an account the user follows closely, heard with
// Orca running: Alt+2, pressed as a keyboard presses it (XTest), opens the
// notifications on it, said as a new post of that account. Run through
// tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { networkState, signInHeard, skipWithoutNetwork } from './lib/app.mjs';
import { createAccount, xrpc } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

let session = null;
after(async () => {
  await session?.stop();
});

test('a followed-closely account\'s post is heard among the notifications as a new post of it', { skip }, async () => {
  const [fan, author] = await Promise.all([createAccount(network, 'ouvinte'), createAccount(network, 'poeta')]);
  await fan.follow(author.did);
  await xrpc(network.accountServer, 'app.bsky.notification.putActivitySubscription',
    { token: fan.token, body: { subject: author.did, activitySubscription: { post: true, reply: false } } });
  // Posted once the AppView holds the subscription, until its notice is there.
  for (const deadline = Date.now() + 20000; ;) {
    const { subscriptions } = await xrpc(network.accountServer, 'app.bsky.notification.listActivitySubscriptions',
      { token: fan.token });
    if (subscriptions.length === 1) break;
    assert.ok(Date.now() < deadline, 'the AppView never listed the subscription');
    await sleep(200);
  }
  await author.post('Versos novos');
  for (const deadline = Date.now() + 20000; ;) {
    const { notifications } = await xrpc(network.accountServer, 'app.bsky.notification.listNotifications',
      { token: fan.token });
    if (notifications.some((notification) => notification.reason === 'subscribed-post')) break;
    assert.ok(Date.now() < deadline, 'the notice never came');
    await sleep(200);
  }

  ({ session } = await signInHeard(reader, fan, { accountServer: network.accountServer }));

  await reader.speech.waitForQuiet();
  const pressed = reader.speech.mark();
  await pressKeys('alt+2');
  await reader.speech.waitForSpeech(new RegExp(`Nova publicação de @${author.handle.replace(/\./g, '\\.')}: Versos novos`),
    { after: pressed, timeout: 30000 });
});
