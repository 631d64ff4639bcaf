// Seed data of the local network: accounts, posts, a thread, embeds, likes,
// reposts, a block, a list, a feed generator, a bookmark and a conversation
// on the chat service (written through the PDS's proxy), and the hostile
// content of hostile_seed.mjs and the verified accounts of
// verification_seed.mjs, each between accounts of its own. Runs inside the
// network process (it needs the AppView's database for the suggested feeds and
// dev-env's helpers to wait for indexing), then checks through the servers'
// own endpoints that the AppView shows what was seeded.
//
// Passwords are random on every run and go only into the state file.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import sharp from 'sharp';
import { AtpAgent } from '@atproto/api';
import { seedHostile, waitUntilIndexed } from './hostile_seed.mjs';
import { seedVerification } from './verification_seed.mjs';
import { byteSlice, ref } from './record_refs.mjs';

// Markup, script and entities that a client must show as text.
export const HOSTILE_DISPLAY_NAME = `Mallory <img src=x onerror=alert(1)></script> "q" 'q' & co`;
export const HOSTILE_TEXT =
  `<img src=x onerror=alert(1)> </script><script>alert(2)</script> ` +
  `"aspas duplas" 'aspas simples' &amp; & &lt;b&gt; fim`;

const ACCOUNTS = [
  {
    name: 'alice',
    handle: 'alice.test',
    displayName: 'Alice Andrade',
    description: 'Conta de demonstração do Lumo. Gosta de fotos e de conversas longas.',
    avatarColor: [66, 135, 245],
  },
  {
    name: 'bob',
    handle: 'bob.test',
    displayName: 'Bob Barbosa',
    description: 'Escreve sobre café & bicicletas.',
    avatarColor: [46, 160, 67],
  },
  // Carol has no profile record at all, so no display name.
  { name: 'carol', handle: 'carol.test', displayName: null },
  {
    name: 'mallory',
    handle: 'mallory.test',
    displayName: HOSTILE_DISPLAY_NAME,
    description: `Bio com <b>marcação</b> e <script>alert("bio")</script> & "aspas"`,
  },
];

const randomPassword = () => crypto.randomBytes(15).toString('base64url');

// A small picture: a diagonal gradient from `color` to white with a darker
// band, so that a scaled copy is still recognisable.
async function picture(width, height, color, format) {
  const raw = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const t = (x + y) / (width + height);
      const band = Math.abs(y - height / 2) < height / 10 ? 0.6 : 1;
      for (let c = 0; c < 3; c++) {
        raw[(y * width + x) * 3 + c] = Math.round((color[c] * (1 - t) + 255 * t) * band);
      }
    }
  }
  const img = sharp(raw, { raw: { width, height, channels: 3 } });
  const data = format === 'jpeg' ? await img.jpeg({ quality: 85 }).toBuffer() : await img.png().toBuffer();
  return { data, mimeType: format === 'jpeg' ? 'image/jpeg' : 'image/png', width, height };
}

export async function seed(network, { host, chatServiceDid }) {
  const pdsUrl = `http://${host}:${network.pds.port}`;
  const appViewUrl = `http://${host}:${network.bsky.port}`;
  let clock = Date.now();
  // Strictly increasing creation times, in the order records are made.
  const now = () => new Date((clock = Math.max(clock + 1, Date.now()))).toISOString();

  // --- accounts ------------------------------------------------------------
  const agents = {};
  const accounts = [];
  for (const entry of ACCOUNTS) {
    const agent = new AtpAgent({ service: pdsUrl });
    const password = randomPassword();
    const email = `${entry.name}@lumo.test`;
    await agent.createAccount({ handle: entry.handle, email, password });
    agents[entry.name] = agent;
    if (entry.displayName !== null) {
      let avatar;
      if (entry.avatarColor) {
        avatar = await upload(agent, await picture(96, 96, entry.avatarColor, 'png'));
      }
      await agent.com.atproto.repo.putRecord({
        repo: agent.assertDid,
        collection: 'app.bsky.actor.profile',
        rkey: 'self',
        record: {
          $type: 'app.bsky.actor.profile',
          displayName: entry.displayName,
          description: entry.description,
          ...(avatar ? { avatar } : {}),
          createdAt: now(),
        },
      });
    }
    accounts.push({
      name: entry.name,
      handle: entry.handle,
      password,
      did: agent.assertDid,
      displayName: entry.displayName,
      email,
    });
  }
  const { alice, bob, carol, mallory } = agents;
  const did = (name) => agents[name].assertDid;

  // The demo mode signs in with an app password; a privileged one, since the
  // PDS proxies chat calls only for those.
  const appPassword = await alice.com.atproto.server.createAppPassword({ name: 'Lumo demo', privileged: true });
  accounts.find((a) => a.name === 'alice').appPassword = appPassword.data.password;

  async function upload(agent, pic) {
    const res = await agent.uploadBlob(pic.data, { encoding: pic.mimeType });
    return res.data.blob;
  }
  async function create(agent, collection, record, rkey) {
    const res = await agent.com.atproto.repo.createRecord({
      repo: agent.assertDid,
      collection,
      ...(rkey ? { rkey } : {}),
      record: { $type: collection, createdAt: now(), ...record },
    });
    return { uri: res.data.uri, cid: res.data.cid };
  }
  const post = (agent, record) => create(agent, 'app.bsky.feed.post', { langs: ['pt'], ...record });
  const reply = (agent, root, parent, text) =>
    post(agent, { text, reply: { root: ref(root), parent: ref(parent) } });
  const image = async (agent, pic, alt) => ({
    image: await upload(agent, pic),
    alt,
    aspectRatio: { width: pic.width, height: pic.height },
  });

  const posts = {};
  const records = {};

  // --- follows -------------------------------------------------------------
  const follow = (from, to) => create(agents[from], 'app.bsky.graph.follow', { subject: did(to) });
  for (const [a, b] of [
    ['alice', 'bob'],
    ['alice', 'carol'],
    ['bob', 'carol'],
  ]) {
    records[`${a}Follows${cap(b)}`] = await follow(a, b);
    records[`${b}Follows${cap(a)}`] = await follow(b, a);
  }
  // Alice follows Mallory, so the hostile posts reach her timeline; Mallory's
  // follow puts the hostile display name in Alice's notifications.
  records.aliceFollowsMallory = await follow('alice', 'mallory');
  records.malloryFollowsAlice = await follow('mallory', 'alice');

  // --- older posts, so that timelines fill more than one page of 100 --------
  const fillerPosts = [];
  const fillerStart = Date.now() - 24 * 3600 * 1000;
  const fillerAuthors = ['alice', 'bob', 'carol'];
  for (let i = 0; i < 90; i++) {
    const author = fillerAuthors[i % fillerAuthors.length];
    fillerPosts.push(
      await create(agents[author], 'app.bsky.feed.post', {
        text: `Postagem antiga número ${i + 1} de ${author}.`,
        langs: ['pt'],
        createdAt: new Date(fillerStart + i * 60_000).toISOString(),
      }),
    );
  }

  // --- plain text ----------------------------------------------------------
  posts.aliceHello = await post(alice, { text: 'Olá! Esta é a primeira postagem da Alice no Lumo.' });
  posts.bobHello = await post(bob, { text: 'Bom dia! Café passado e bicicleta na porta.' });
  posts.carolHello = await post(carol, { text: 'Carol aqui, sem nome de exibição.' });

  // --- a thread three levels deep -----------------------------------------
  posts.threadRoot = await post(alice, { text: 'Início de uma conversa: qual é o melhor café da cidade?' });
  posts.threadReply1 = await reply(bob, posts.threadRoot, posts.threadRoot, 'O da esquina, sem dúvida.');
  posts.threadReply2 = await reply(carol, posts.threadRoot, posts.threadReply1, 'Discordo: o da praça é melhor.');
  posts.threadReplySibling = await reply(carol, posts.threadRoot, posts.threadRoot, 'Eu prefiro chá.');

  // --- rich text: mention, link and tag, with multi-byte characters --------
  {
    const text = 'Olá @bob.test! Veja https://example.com/ola e siga #lumo ✨';
    posts.richText = await post(alice, {
      text,
      facets: [
        {
          index: byteSlice(text, '@bob.test'),
          features: [{ $type: 'app.bsky.richtext.facet#mention', did: did('bob') }],
        },
        {
          index: byteSlice(text, 'https://example.com/ola'),
          features: [{ $type: 'app.bsky.richtext.facet#link', uri: 'https://example.com/ola' }],
        },
        {
          index: byteSlice(text, '#lumo'),
          features: [{ $type: 'app.bsky.richtext.facet#tag', tag: 'lumo' }],
        },
      ],
    });
  }

  // --- images --------------------------------------------------------------
  posts.imagesWithAlt = await post(alice, {
    text: 'Uma foto com texto alternativo.',
    embed: {
      $type: 'app.bsky.embed.images',
      images: [await image(alice, await picture(160, 120, [66, 135, 245], 'png'), 'Um degradê azul com uma faixa escura no meio.')],
    },
  });
  posts.imagesWithoutAlt = await post(bob, {
    text: 'Uma foto sem texto alternativo.',
    embed: {
      $type: 'app.bsky.embed.images',
      images: [await image(bob, await picture(120, 160, [230, 120, 40], 'jpeg'), '')],
    },
  });
  posts.imagesFour = await post(alice, {
    text: 'Quatro fotos de uma vez.',
    embed: {
      $type: 'app.bsky.embed.images',
      images: [
        await image(alice, await picture(100, 100, [200, 40, 40], 'png'), 'Vermelho'),
        await image(alice, await picture(100, 100, [40, 200, 40], 'jpeg'), 'Verde'),
        await image(alice, await picture(100, 100, [40, 40, 200], 'png'), ''),
        await image(alice, await picture(100, 100, [200, 200, 40], 'jpeg'), 'Amarelo'),
      ],
    },
  });

  // --- a link card ---------------------------------------------------------
  {
    const text = 'Leia este artigo: https://example.com/artigo';
    posts.linkCard = await post(alice, {
      text,
      facets: [
        {
          index: byteSlice(text, 'https://example.com/artigo'),
          features: [{ $type: 'app.bsky.richtext.facet#link', uri: 'https://example.com/artigo' }],
        },
      ],
      embed: {
        $type: 'app.bsky.embed.external',
        external: {
          uri: 'https://example.com/artigo',
          title: 'Um artigo de exemplo',
          description: 'A descrição do cartão de link, com acentuação e "aspas".',
          thumb: await upload(alice, await picture(120, 63, [120, 60, 200], 'jpeg')),
        },
      },
    });
  }

  // --- quotes --------------------------------------------------------------
  posts.quote = await post(bob, {
    text: 'Citando a Alice: vale a leitura.',
    embed: { $type: 'app.bsky.embed.record', record: ref(posts.aliceHello) },
  });
  posts.quoteWithImage = await post(carol, {
    text: 'Citação com foto.',
    embed: {
      $type: 'app.bsky.embed.recordWithMedia',
      record: { $type: 'app.bsky.embed.record', record: ref(posts.threadRoot) },
      media: {
        $type: 'app.bsky.embed.images',
        images: [await image(carol, await picture(80, 80, [20, 160, 160], 'png'), 'Um quadrado verde-água.')],
      },
    },
  });

  // --- likes and reposts ---------------------------------------------------
  posts.repostedByBob = await post(alice, { text: 'Esta postagem foi repostada pelo Bob.' });
  const like = (who, subject) => create(agents[who], 'app.bsky.feed.like', { subject: ref(subject) });
  const repost = (who, subject) => create(agents[who], 'app.bsky.feed.repost', { subject: ref(subject) });
  records.bobRepost = await repost('bob', posts.repostedByBob);
  records.bobLikesThreadRoot = await like('bob', posts.threadRoot);
  records.carolLikesThreadRoot = await like('carol', posts.threadRoot);
  records.malloryLikesThreadRoot = await like('mallory', posts.threadRoot);
  records.aliceLikesBobHello = await like('alice', posts.bobHello);
  records.bobLikesImagesWithAlt = await like('bob', posts.imagesWithAlt);
  records.carolLikesRepostedByBob = await like('carol', posts.repostedByBob);

  // --- hostile text by Mallory ----------------------------------------------
  posts.hostileText = await post(mallory, { text: HOSTILE_TEXT });
  posts.hostileScript = await post(mallory, { text: '</script><script>alert(2)</script>' });
  {
    const text = 'Clique aqui para ver & "comentar"';
    posts.hostileLink = await post(mallory, {
      text,
      facets: [
        {
          index: byteSlice(text, 'Clique aqui'),
          features: [{ $type: 'app.bsky.richtext.facet#link', uri: 'javascript:alert(3)' }],
        },
      ],
    });
  }

  // --- a block, and a reply whose parent is blocked for Carol --------------
  posts.blockedParent = await post(mallory, { text: 'Uma postagem da Mallory, que a Carol bloqueou.' });
  posts.replyToBlocked = await reply(bob, posts.blockedParent, posts.blockedParent, 'Respondendo à Mallory.');
  records.carolBlocksMallory = await create(carol, 'app.bsky.graph.block', { subject: did('mallory') });

  // --- a curated list --------------------------------------------------------
  const lists = {};
  {
    const list = await create(alice, 'app.bsky.graph.list', {
      purpose: 'app.bsky.graph.defs#curatelist',
      name: 'Amigos do Lumo',
      description: 'Pessoas com quem converso todo dia.',
    });
    const members = [did('bob'), did('carol')];
    const items = [];
    for (const subject of members) {
      items.push(await create(alice, 'app.bsky.graph.listitem', { subject, list: list.uri }));
    }
    lists.friends = { ...list, name: 'Amigos do Lumo', purpose: 'app.bsky.graph.defs#curatelist', owner: did('alice'), members, items };
  }

  // --- a feed generator, listed by getPopularFeedGenerators -----------------
  const feedGenerators = {};
  {
    const rkey = 'lumo-demo';
    const uri = `at://${did('alice')}/app.bsky.feed.generator/${rkey}`;
    const feedPosts = ['threadRoot', 'imagesWithAlt', 'linkCard', 'quote', 'bobHello'].map((n) => posts[n].uri);
    const fg = await network.createFeedGen({
      [uri]: async () => ({
        encoding: 'application/json',
        body: { feed: feedPosts.map((p) => ({ post: p })) },
      }),
    });
    const displayName = 'Destaques do Lumo';
    const record = await create(
      alice,
      'app.bsky.feed.generator',
      {
        did: fg.did,
        displayName,
        description: 'Uma seleção das postagens de demonstração.',
        avatar: await upload(alice, await picture(64, 64, [240, 130, 140], 'png')),
      },
      rkey,
    );
    assert.equal(record.uri, uri);
    await network.bsky.db.db.insertInto('suggested_feed').values({ uri, order: 1 }).execute();
    feedGenerators.demo = { ...record, did: fg.did, displayName, creator: did('alice'), posts: feedPosts };
  }

  // --- a bookmark (kept by the AppView, through bsync) -----------------------
  const bookmarks = {};
  await alice.app.bsky.bookmark.createBookmark({ uri: posts.bobHello.uri, cid: posts.bobHello.cid });
  bookmarks.aliceBookmarksBobHello = { owner: did('alice'), subject: ref(posts.bobHello) };

  // --- a conversation: alice wrote first, bob's three answers are unread ----
  const conversations = {};
  {
    const chat = (name) => agents[name].withProxy('bsky_chat', chatServiceDid).chat.bsky.convo;
    const convo = (await chat('alice').getConvoForMembers({ members: [did('bob')] })).data.convo;
    const send = async (name, message) => (await chat(name).sendMessage({ convoId: convo.id, message })).data;
    const messages = [
      await send('alice', { text: 'Oi, Bob! Vamos pedalar no sábado?' }),
      await send('bob', { text: 'Oi, Alice! Vamos, sim.' }),
      await send('bob', {
        text: 'Antes, um café naquele lugar que eu comentei:',
        embed: { $type: 'app.bsky.embed.record', record: ref(posts.bobHello) },
      }),
      await send('bob', { text: 'Saímos às 8h da praça?' }),
    ];
    conversations.aliceBob = {
      id: convo.id,
      members: [did('alice'), did('bob')],
      messages: messages.map((m) => ({ id: m.id, sender: m.sender.did, text: m.text })),
      unreadByAlice: 3,
    };
  }

  // --- hostile content, between accounts of its own ------------------------
  const hostile = await seedHostile({ pdsUrl, chatServiceDid, feedGeneratorDid: feedGenerators.demo.did });

  // --- wait until the AppView has indexed everything -------------------------
  await network.processAll();
  await waitUntilIndexed({ pdsUrl, hostile });

  await check({ agents, posts, records, lists, feedGenerators, appViewUrl, fillerPosts });
  await checkConversation({ pdsUrl, chatServiceDid, appPassword: appPassword.data.password, conversations });

  // --- verified accounts, between accounts of their own ----------------------
  const verification = await seedVerification(network, { pdsUrl, appViewUrl, now });

  return {
    accounts, posts, fillerPosts, records, lists, feedGenerators, bookmarks, conversations, hostile, verification,
  };
}

function cap(s) {
  return s[0].toUpperCase() + s.slice(1);
}

// What the AppView answers must show the seed, or `up` fails.
async function check({ agents, posts, records, lists, feedGenerators, appViewUrl, fillerPosts }) {
  const { alice, carol } = agents;

  // Alice's timeline, through the PDS (which proxies to the AppView).
  const seen = new Map();
  let cursor;
  for (let page = 0; page < 5; page++) {
    const res = await alice.app.bsky.feed.getTimeline({ limit: 100, cursor });
    for (const item of res.data.feed) {
      seen.set(`${item.post.uri} ${item.reason?.$type ?? ''}`, item);
      seen.set(item.post.uri, item);
    }
    cursor = res.data.cursor;
    if (!cursor) break;
  }
  for (const name of ['aliceHello', 'bobHello', 'carolHello', 'threadRoot', 'quote', 'imagesWithAlt', 'imagesWithoutAlt', 'linkCard', 'hostileText', 'richText']) {
    assert.ok(seen.has(posts[name].uri), `alice's timeline lacks the post ${name}`);
  }
  assert.ok(
    seen.has(`${posts.repostedByBob.uri} app.bsky.feed.defs#reasonRepost`),
    "alice's timeline lacks bob's repost",
  );
  assert.ok(seen.has(fillerPosts[0].uri), "alice's timeline lacks the oldest filler post");
  const img = seen.get(posts.imagesWithAlt.uri).post.embed;
  assert.equal(img.$type, 'app.bsky.embed.images#view');
  assert.match(img.images[0].fullsize, /^http:\/\/127\.0\.0\.1:\d+\/img\/feed_fullsize\/.*@jpeg$/);
  assert.equal(img.images[0].alt, 'Um degradê azul com uma faixa escura no meio.');
  const served = await fetch(img.images[0].fullsize);
  assert.equal(served.status, 200, `${img.images[0].fullsize} answered ${served.status}`);
  assert.equal(served.headers.get('content-type'), 'image/jpeg');
  const bytes = Buffer.from(await served.arrayBuffer());
  assert.ok(bytes[0] === 0xff && bytes[1] === 0xd8, 'the AppView did not serve a JPEG picture');
  assert.equal(seen.get(posts.linkCard.uri).post.embed.$type, 'app.bsky.embed.external#view');
  assert.equal(seen.get(posts.quote.uri).post.embed.$type, 'app.bsky.embed.record#view');

  // Profiles.
  const profiles = await alice.app.bsky.actor.getProfiles({
    actors: ['alice.test', 'bob.test', 'carol.test', 'mallory.test'],
  });
  const byHandle = Object.fromEntries(profiles.data.profiles.map((p) => [p.handle, p]));
  assert.equal(byHandle['alice.test']?.displayName, 'Alice Andrade');
  assert.equal(byHandle['bob.test']?.displayName, 'Bob Barbosa');
  assert.ok(byHandle['carol.test'], 'carol.test has no profile view');
  assert.equal(byHandle['carol.test'].displayName ?? null, null);
  assert.equal(byHandle['mallory.test']?.displayName, HOSTILE_DISPLAY_NAME);

  // The thread, three levels deep.
  const thread = await alice.app.bsky.feed.getPostThread({ uri: posts.threadReply2.uri });
  assert.equal(thread.data.thread.parent?.post?.uri, posts.threadReply1.uri);
  assert.equal(thread.data.thread.parent?.parent?.post?.uri, posts.threadRoot.uri);

  // For Carol, the parent of the reply to Mallory is blocked.
  const blocked = await carol.app.bsky.feed.getPostThread({ uri: posts.replyToBlocked.uri });
  assert.equal(blocked.data.thread.parent?.$type, 'app.bsky.feed.defs#blockedPost');

  // The list.
  const list = await alice.app.bsky.graph.getList({ list: lists.friends.uri });
  assert.deepEqual(
    list.data.items.map((i) => i.subject.did).sort(),
    [...lists.friends.members].sort(),
  );

  // The feed generator is listed (unauthenticated, straight from the AppView) and serves posts.
  const popular = await fetch(`${appViewUrl}/xrpc/app.bsky.unspecced.getPopularFeedGenerators`);
  assert.equal(popular.status, 200, 'getPopularFeedGenerators failed');
  const popularBody = await popular.json();
  assert.ok(
    popularBody.feeds.some((f) => f.uri === feedGenerators.demo.uri),
    'getPopularFeedGenerators does not list the seeded feed generator',
  );
  const feed = await alice.app.bsky.feed.getFeed({ feed: feedGenerators.demo.uri });
  assert.deepEqual(
    feed.data.feed.map((i) => i.post.uri),
    feedGenerators.demo.posts,
  );

  // The bookmark.
  const bookmarks = await alice.app.bsky.bookmark.getBookmarks({});
  assert.ok(
    bookmarks.data.bookmarks.some((b) => b.subject?.uri === posts.bobHello.uri),
    "alice's bookmarks lack bob's post",
  );

  assert.ok(records.bobRepost.uri.includes('/app.bsky.feed.repost/'));
}

// The demo account, signed in with its app password as the demo mode does,
// sees the seeded conversation through the PDS's proxy with bob's answers
// unread.
async function checkConversation({ pdsUrl, chatServiceDid, appPassword, conversations }) {
  const demo = new AtpAgent({ service: pdsUrl });
  await demo.login({ identifier: 'alice.test', password: appPassword });
  const chat = demo.withProxy('bsky_chat', chatServiceDid).chat.bsky.convo;
  const { convos } = (await chat.listConvos({ limit: 100 })).data;
  const seeded = conversations.aliceBob;
  const convo = convos.find((c) => c.id === seeded.id);
  assert.ok(convo, "alice's conversations lack the one with bob");
  assert.deepEqual(convo.members.map((m) => m.handle), ['alice.test', 'bob.test']);
  assert.equal(convo.unreadCount, seeded.unreadByAlice);
  assert.equal(convo.lastMessage?.text, seeded.messages.at(-1).text);
}
