// Quote controls in the real window against the local network: the
// composer's "Permitir citações", a quote of a post that refuses quotes, and
// a quote detached from the user's post and reattached, each read back from
// the network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { assertiveText, composeProblem, inPage, signedInApp } from './lib/session.mjs';

const isOpen = "document.getElementById('compose-modal').open";
const DISABLE_RULE = { $type: 'app.bsky.feed.postgate#disableRule' };
const rkeyOf = (uri) => uri.split('/').pop();

const postgate = (network, did, postUri) => xrpc(network.accountServer, 'com.atproto.repo.getRecord',
  { query: { repo: did, collection: 'app.bsky.feed.postgate', rkey: rkeyOf(postUri) } });

const ownPosts = async (network, did) => (await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
  { query: { repo: did, collection: 'app.bsky.feed.post', limit: '100' } })).records;

// The post as the AppView shows it to `reader`, once `ready` holds for it.
async function viewOf(network, reader, uri, ready) {
  const deadline = Date.now() + 15000;
  let view = null;
  while (Date.now() < deadline) {
    const answer = await xrpc(network.accountServer, 'app.bsky.feed.getPosts',
      { token: reader.token, query: { uris: uri } }).catch(() => null);
    view = answer?.posts?.[0] ?? null;
    if (view && ready(view)) return view;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return view;
}

// Focuses the list's item for the post at uri, as J and K would.
const focusPost = (app, uri) => inPage(app, `
  const list = shownList();
  const index = list.items.findIndex((item) => item.getAttribute('data-uri') === args[0]);
  if (index < 0) throw new Error('post not listed');
  const { focusItem } = await import('./core/tabs.js');
  focusItem(index);`, uri);

test('with "Permitir citações" off the post is published with a postgate that disables quoting, and the AppView tells others so', async (t) => {
  const network = localNetwork();
  const [user, other] = await Promise.all([createAccount(network, 'semcita'), createAccount(network, 'leitor')]);
  const { app } = await signedInApp(t, { user });
  await app.execute('document.body.focus()');
  await app.press('n');
  await app.waitFor(isOpen);
  assert.equal(await app.execute("return document.getElementById('post-allow-quotes').checked"), true);
  await app.type(await app.find('#post-text'), 'Não me citem');
  await app.execute("document.getElementById('post-allow-quotes').focus()");
  await app.press('Space');
  assert.equal(await app.execute("return document.getElementById('post-allow-quotes').checked"), false);
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`, { timeout: 30000 });

  const [post] = await ownPosts(network, user.did);
  assert.equal(post.value.text, 'Não me citem');
  const gate = await postgate(network, user.did, post.uri);
  assert.equal(gate.value.post, post.uri);
  assert.deepEqual(gate.value.embeddingRules, [DISABLE_RULE]);
  const seen = await viewOf(network, other, post.uri, (view) => view.viewer?.embeddingDisabled === true);
  assert.equal(seen?.viewer?.embeddingDisabled, true);

  // The box is ticked again for the next post, which gets no gate.
  await app.press('n');
  await app.waitFor(isOpen);
  assert.equal(await app.execute("return document.getElementById('post-allow-quotes').checked"), true);
  await app.type(await app.find('#post-text'), 'Podem citar');
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`, { timeout: 30000 });
  const [open] = await ownPosts(network, user.did);
  assert.equal(open.value.text, 'Podem citar');
  await assert.rejects(postgate(network, user.did, open.uri));
});

test('a quote of a post whose author refuses quotes is refused in the composer before anything is published', async (t) => {
  const network = localNetwork();
  const [author, user] = await Promise.all([createAccount(network, 'fechado'), createAccount(network, 'citador')]);
  const post = await author.post('Ninguém me cita');
  await xrpc(network.accountServer, 'com.atproto.repo.putRecord', {
    token: author.token,
    body: {
      repo: author.did, collection: 'app.bsky.feed.postgate', rkey: rkeyOf(post.uri),
      record: { $type: 'app.bsky.feed.postgate', post: post.uri, createdAt: new Date().toISOString(), embeddingRules: [DISABLE_RULE] },
    },
  });
  await user.follow(author.did);
  await viewOf(network, user, post.uri, (view) => view.viewer?.embeddingDisabled === true);
  await user.waitForTimeline([post.uri]);
  const { app } = await signedInApp(t, { user });
  await focusPost(app, post.uri);
  await app.press('q');
  await app.waitFor(isOpen);
  await app.waitFor(`${assertiveText} === 'O autor deste post não permite citações.'`);
  assert.equal(await app.execute(`return ${composeProblem}`), 'O autor deste post não permite citações.');
  await app.type(await app.find('#post-text'), 'Cito mesmo assim');
  await app.press('Ctrl+Enter');
  assert.equal(await app.execute(`return ${isOpen}`), true);
  assert.deepEqual(await ownPosts(network, user.did), []);
});

test('Shift+D detaches a quote from the user\'s post after confirmation and reattaches it; a quote of another\'s post is refused', async (t) => {
  const network = localNetwork();
  const [user, quoter] = await Promise.all([createAccount(network, 'autor'), createAccount(network, 'cita')]);
  const own = await user.post('Meu post citável');
  const quote = await quoter.post('Olha isto', { embed: { $type: 'app.bsky.embed.record', record: { uri: own.uri, cid: own.cid } } });
  const others = await quoter.post('Um post do citador');
  const quoteOfOthers = await quoter.post('E isto', {
    embed: { $type: 'app.bsky.embed.record', record: { uri: others.uri, cid: others.cid } },
  });
  await user.follow(quoter.did);
  await user.waitForTimeline([quote.uri, quoteOfOthers.uri]);
  const { app } = await signedInApp(t, { user });
  const label = (uri) => app.execute("return document.querySelector(`[data-uri='${arguments[0]}']`).getAttribute('aria-label')", uri);

  await focusPost(app, quote.uri);
  await app.press('Shift+d');
  await app.waitFor("document.getElementById('dialog-confirm') !== null", { what: 'the confirmation' });
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === 'Citação desanexada.'`);
  assert.deepEqual((await postgate(network, user.did, own.uri)).value.detachedEmbeddingUris, [quote.uri]);
  const detached = await viewOf(network, quoter, quote.uri, (view) => view.embed?.record?.detached === true);
  assert.equal(detached?.embed?.record?.$type, 'app.bsky.embed.record#viewDetached');
  assert.ok((await label(quote.uri)).includes('Citação removida pelo autor do post original.'));

  await focusPost(app, quote.uri);
  await app.press('Shift+d');
  await app.waitFor(`${assertiveText} === 'Citação reanexada.'`);
  assert.deepEqual((await postgate(network, user.did, own.uri)).value.detachedEmbeddingUris, []);
  const shown = await viewOf(network, quoter, quote.uri, (view) => view.embed?.record?.$type === 'app.bsky.embed.record#viewRecord');
  assert.equal(shown?.embed?.record?.uri, own.uri);

  // The same key on a quote of someone else's post says why it cannot, and
  // nothing is written.
  await focusPost(app, quoteOfOthers.uri);
  await app.press('Shift+d');
  await app.waitFor(`${assertiveText} === 'Só é possível desanexar citações dos seus próprios posts.'`);
  assert.equal(await app.execute("return document.getElementById('dialog-confirm')"), null);
  await assert.rejects(postgate(network, user.did, others.uri));
  await assert.rejects(postgate(network, quoter.did, others.uri));
});
