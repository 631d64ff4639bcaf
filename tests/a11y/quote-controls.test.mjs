// A quote whose quoted post its author detached, heard under Orca with the
// keys pressed as a keyboard presses them (XTest): K back onto the quote
// says that the original author removed it. Run through tests/a11y/run;
// needs the local network.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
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

const app = () => session.app;
const DETACHED = 'Citação removida pelo autor do post original.';

// The user's post, quoted by someone the user follows, the quote detached
// by the user through the post's postgate.
async function detachedQuote() {
  const [user, quoter] = [await createAccount(network, 'desanexa'), await createAccount(network, 'citante')];
  const own = await user.post('Um post que alguém citou.');
  const quote = await quoter.post('Citando o post acima.', {
    embed: { $type: 'app.bsky.embed.record', record: { uri: own.uri, cid: own.cid } },
  });
  await xrpc(network.accountServer, 'com.atproto.repo.putRecord', {
    token: user.token,
    body: {
      repo: user.did, collection: 'app.bsky.feed.postgate', rkey: own.uri.split('/').pop(),
      record: { $type: 'app.bsky.feed.postgate', post: own.uri, createdAt: new Date().toISOString(), detachedEmbeddingUris: [quote.uri] },
    },
  });
  await user.follow(quoter.did);
  const deadline = Date.now() + 20000;
  for (;;) {
    const answer = await xrpc(network.accountServer, 'app.bsky.feed.getPosts',
      { token: user.token, query: { uris: quote.uri } }).catch(() => null);
    if (answer?.posts?.[0]?.embed?.record?.detached === true) break;
    if (Date.now() > deadline) throw new Error('the AppView did not detach the quote in time');
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  await user.waitForTimeline([own.uri, quote.uri]);
  return { user, own, quote };
}

test('K onto a detached quote is heard saying its original author removed it', { skip }, async () => {
  const { user, own, quote } = await detachedQuote();
  ({ session } = await signInHeard(reader, user, { accountServer: network.accountServer }));
  await app().waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(quote.uri)}`);

  await reader.speech.waitForQuiet();
  await pressKeys('j');
  await app().waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(own.uri)}`);
  await reader.speech.waitForQuiet();
  const back = reader.speech.mark();
  await pressKeys('k');
  await app().waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(quote.uri)}`);
  const label = await app().execute("return document.activeElement.getAttribute('aria-label')");
  assert.ok(label.includes(`Citando o post acima. ${DETACHED}`), label);
  await reader.speech.waitForSpeech(DETACHED, { after: back, timeout: 10000 });
});
