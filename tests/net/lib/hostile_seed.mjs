// Hostile content (hostile_corpus.mjs) written by strangers wherever the
// network lets an account write, for a victim account to read: posts with
// link facets and link cards, profiles, a list, a feed generator, a starter
// pack, a conversation on the chat service, and likes, reposts, a follow, a
// reply, a mention and a quote that end up in the victim's notifications.
// Dedicated accounts, so nothing the other seeded accounts see changes:
//   intruder.test  the markup display name; writes everything;
//   impostor.test  a display name that reads as "@alice.test";
//   victim.test    follows both, saved the intruder's feed, keeps a list of
//                  both, talks to the intruder in chat.
//
// seed.mjs runs it inside the network process on every start. Against a
// network that is already up it runs on its own, once:
//   node tests/net/lib/hostile_seed.mjs
// which adds the accounts and writes them into the state file under
// `hostile` (nothing happens when that key is there already).
import crypto from 'node:crypto';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { AtpAgent } from '@atproto/api';
import * as corpus from './hostile_corpus.mjs';
import { byteSlice, ref } from './record_refs.mjs';

const ACCOUNTS = {
  intruder: { handle: 'intruder.test', displayName: corpus.DISPLAY_NAME, description: corpus.DESCRIPTION },
  impostor: { handle: 'impostor.test', displayName: corpus.HANDLE_LIKE_NAME, description: corpus.HANDLE_LIKE_DESCRIPTION },
  victim: { handle: 'victim.test', displayName: 'Vítima Valente', description: 'Lê tudo o que os outros escrevem.' },
};

// pdsUrl: the account server; chatServiceDid: the chat service reached
// through it; feedGeneratorDid: the service a feed generator record names.
export async function seedHostile({ pdsUrl, chatServiceDid, feedGeneratorDid }) {
  const agents = {};
  const accounts = {};
  for (const [name, entry] of Object.entries(ACCOUNTS)) {
    const agent = new AtpAgent({ service: pdsUrl });
    const password = crypto.randomBytes(15).toString('base64url');
    await agent.createAccount({ handle: entry.handle, email: `${name}@lumo.test`, password });
    agents[name] = agent;
    await agent.com.atproto.repo.putRecord({
      repo: agent.assertDid,
      collection: 'app.bsky.actor.profile',
      rkey: 'self',
      record: { $type: 'app.bsky.actor.profile', displayName: entry.displayName, description: entry.description },
    });
    accounts[name] = { handle: entry.handle, password, did: agent.assertDid, displayName: entry.displayName };
  }
  const { intruder, impostor, victim } = agents;
  const did = (name) => agents[name].assertDid;

  async function create(agent, collection, record, rkey) {
    const res = await agent.com.atproto.repo.createRecord({
      repo: agent.assertDid,
      collection,
      ...(rkey ? { rkey } : {}),
      record: { $type: collection, createdAt: new Date().toISOString(), ...record },
    });
    return ref(res.data);
  }
  const post = (agent, record) => create(agent, 'app.bsky.feed.post', { langs: ['pt'], ...record });

  for (const name of ['intruder', 'impostor']) {
    await create(victim, 'app.bsky.graph.follow', { subject: did(name) });
    await create(agents[name], 'app.bsky.graph.follow', { subject: did('victim') });
  }

  const posts = {};
  posts.victimPost = await post(victim, { text: 'Uma postagem da vítima.' });
  posts.markup = await post(intruder, { text: corpus.MARKUP_TEXT });
  posts.entities = await post(intruder, { text: corpus.ENTITIES_TEXT });
  posts.bidi = await post(intruder, { text: corpus.BIDI_TEXT });
  posts.controls = await post(intruder, { text: corpus.CONTROLS_TEXT });
  posts.links = await post(intruder, {
    text: corpus.LINKS_TEXT,
    facets: corpus.LINK_FACETS.map(([words, uri]) => ({
      index: byteSlice(corpus.LINKS_TEXT, words),
      features: [{ $type: 'app.bsky.richtext.facet#link', uri }],
    })),
  });
  const card = (text, uri, title, description) => post(intruder, {
    text, embed: { $type: 'app.bsky.embed.external', external: { uri, title, description } },
  });
  posts.card = await card('Cartão hostil', corpus.JS_ADDRESS, corpus.CARD_TITLE, corpus.CARD_DESCRIPTION);
  posts.longCard = await card('Cartão longo', corpus.DATA_ADDRESS, 'Descrição de 10.000 caracteres', corpus.LONG_TEXT);

  // The victim's notifications.
  for (const name of ['intruder', 'impostor']) {
    await create(agents[name], 'app.bsky.feed.like', { subject: posts.victimPost });
    await create(agents[name], 'app.bsky.feed.repost', { subject: posts.victimPost });
  }
  posts.reply = await post(intruder, {
    text: `Resposta: ${corpus.CONTROLS}`,
    reply: { root: posts.victimPost, parent: posts.victimPost },
  });
  {
    const text = `@victim.test ${corpus.MARKUP_TEXT}`;
    posts.mention = await post(intruder, {
      text,
      facets: [{ index: byteSlice(text, '@victim.test'), features: [{ $type: 'app.bsky.richtext.facet#mention', did: did('victim') }] }],
    });
  }
  posts.quote = await post(intruder, {
    text: `Citação: ${corpus.BIDI}`,
    embed: { $type: 'app.bsky.embed.record', record: posts.victimPost },
  });

  // The intruder's list, and the starter pack made from it.
  const list = await create(intruder, 'app.bsky.graph.list', {
    purpose: 'app.bsky.graph.defs#curatelist', name: corpus.LIST_NAME, description: corpus.LIST_DESCRIPTION,
  });
  await create(intruder, 'app.bsky.graph.listitem', { subject: did('impostor'), list: list.uri });
  const starterPack = await create(intruder, 'app.bsky.graph.starterpack', {
    name: corpus.STARTER_PACK_NAME, description: corpus.STARTER_PACK_DESCRIPTION, list: list.uri,
  });
  // The victim's own list holds both strangers.
  const victimList = await create(victim, 'app.bsky.graph.list', {
    purpose: 'app.bsky.graph.defs#curatelist', name: 'Estranhos', description: 'Contas desconhecidas.',
  });
  for (const name of ['intruder', 'impostor']) {
    await create(victim, 'app.bsky.graph.listitem', { subject: did(name), list: victimList.uri });
  }

  // The intruder's feed generator, saved by the victim.
  const feedGenerator = await create(intruder, 'app.bsky.feed.generator', {
    did: feedGeneratorDid, displayName: corpus.FEED_NAME, description: corpus.FEED_DESCRIPTION,
  }, 'hostil');
  await victim.app.bsky.actor.putPreferences({
    preferences: [{
      $type: 'app.bsky.actor.defs#savedFeedsPrefV2',
      items: [{ id: 'hostil', type: 'feed', value: feedGenerator.uri, pinned: true }],
    }],
  });

  // The conversation: the intruder writes to the victim.
  const chat = (name) => agents[name].withProxy('bsky_chat', chatServiceDid).chat.bsky.convo;
  const convo = (await chat('intruder').getConvoForMembers({ members: [did('victim')] })).data.convo;
  const messages = [];
  for (const text of corpus.CHAT_MESSAGES) {
    messages.push((await chat('intruder').sendMessage({ convoId: convo.id, message: { text } })).data.id);
  }

  return {
    accounts,
    posts,
    lists: { intruder: list, victim: victimList },
    starterPacks: { intruder: starterPack },
    feedGenerators: { intruder: feedGenerator },
    conversations: { victimIntruder: { id: convo.id, messages } },
  };
}

// Waits until the AppView shows the victim what was seeded: every post in
// the timeline, the notifications, the saved feed, the list and the
// starter pack.
export async function waitUntilIndexed({ pdsUrl, hostile, timeoutMs = 60_000 }) {
  const victim = new AtpAgent({ service: pdsUrl });
  await victim.login({ identifier: hostile.accounts.victim.handle, password: hostile.accounts.victim.password });
  const { posts } = hostile;
  const timelinePosts = ['markup', 'entities', 'bidi', 'controls', 'links', 'card', 'longCard', 'mention', 'quote'];
  const missing = async () => {
    const timeline = new Set((await victim.app.bsky.feed.getTimeline({ limit: 100 })).data.feed.map((i) => i.post.uri));
    const absent = timelinePosts.filter((name) => !timeline.has(posts[name].uri));
    const reasons = new Set((await victim.app.bsky.notification.listNotifications({ limit: 100 })).data.notifications
      .map((n) => n.reason));
    absent.push(...['like', 'repost', 'follow', 'reply', 'mention', 'quote'].filter((r) => !reasons.has(r)));
    const feeds = (await victim.app.bsky.feed.getFeedGenerators({ feeds: [hostile.feedGenerators.intruder.uri] })).data.feeds;
    if (feeds.length === 0) absent.push('feed generator');
    const packs = (await victim.app.bsky.graph.getActorStarterPacks({ actor: hostile.accounts.intruder.did })).data.starterPacks;
    if (packs.length === 0) absent.push('starter pack');
    const members = (await victim.app.bsky.graph.getList({ list: hostile.lists.victim.uri })).data.items;
    if (members.length < 2) absent.push('list members');
    return absent;
  };
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const absent = await missing();
    if (absent.length === 0) return;
    if (Date.now() > deadline) throw new Error(`the AppView does not show the victim: ${absent.join(', ')}`);
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

// On its own: adds the hostile content to the running network once.
async function main() {
  const here = path.dirname(fileURLToPath(import.meta.url));
  const statePath = process.env.LUMO_NET_STATE ?? path.join(here, '..', 'state.json');
  const state = JSON.parse(await fs.readFile(statePath, 'utf8'));
  if (state.hostile) {
    console.log(`the hostile content is seeded already (${statePath})`);
    return;
  }
  const pdsUrl = state.accountServer;
  const hostile = await seedHostile({
    pdsUrl, chatServiceDid: state.chatServiceDid, feedGeneratorDid: state.feedGenerators.demo.did,
  });
  await waitUntilIndexed({ pdsUrl, hostile });
  const tmp = `${statePath}.${process.pid}.tmp`;
  await fs.writeFile(tmp, JSON.stringify({ ...state, hostile }, null, 2) + '\n', { mode: 0o600 });
  await fs.rename(tmp, statePath);
  console.log(`hostile content seeded; state: ${statePath}`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  main().catch((error) => {
    console.error(`hostile seed failed: ${error?.message ?? error}`);
    process.exit(1);
  });
}
