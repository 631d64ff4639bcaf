// The network's chat service, our own small stand-in written from the
// chat.bsky.convo lexicons: direct conversations between accounts of the
// network, their messages and reactions, and each member's read state, mute,
// leaving, deletions for themselves and whether the conversation is still a
// request for them (one from someone they do not follow, until they accept
// it or write in it); the log of events since a cursor (getLog). No
// conversation is made or written to across a block. Kept in a SQLite file (chat_store.mjs), so it
// outlives the network process.
//
// A did:web service: clients reach it through their account server with
// `atproto-proxy: <its DID>#bsky_chat`, and the account server forwards each
// call with a service token of the account (`aud` = this DID, `lxm` = the
// method called), checked here against the issuer's key from the local PLC.
// Members' profiles and embedded posts come from the AppView.
//
// Requests and answers are checked against the lexicons of @atproto/api by
// @atproto/xrpc-server: parameters (limits beyond the lexicon's maximum are
// refused), bodies (up to MAX_BODY_BYTES) and every answer's shape.
// Runs inside the network process; never logs a token.
import http from 'node:http';
import { schemas } from '@atproto/api';
import {
  InvalidRequestError,
  MethodNotImplementedError,
  XRPCError,
  createServer,
  verifyJwt,
} from '@atproto/xrpc-server';
import { TID } from '@atproto/common';
import { openChatStore } from './chat_store.mjs';
import { bearerToken, issuerData, localIdResolver } from './service_auth.mjs';

// A message is at most 10000 bytes of text, plus facets and an embed.
const MAX_BODY_BYTES = 128 * 1024;
// Asking the AppView for profiles and posts: at most this long, this large.
const APPVIEW_TIMEOUT_MS = 5_000;
const APPVIEW_MAX_BYTES = 4 * 1024 * 1024;
// How many actors (getProfiles) or posts (getPosts) the AppView takes at once.
const APPVIEW_BATCH = 25;
// A request that is not answered in this time is dropped.
const REQUEST_TIMEOUT_MS = 30_000;
// How many different reactions a member may give one message.
const MAX_REACTIONS_PER_MEMBER = 5;
// The most events one getLog answer holds.
const LOG_PAGE = 100;
// A reaction is one emoji (the lexicon already holds it to one grapheme).
const EMOJI = /^(\p{Extended_Pictographic}|\p{Regional_Indicator}|[#*0-9]\uFE0F?\u20E3)/u;

const CONVO = 'chat.bsky.convo';
const DEFS = `${CONVO}.defs`;
const RECORD_EMBED = 'app.bsky.embed.record';

const invalidConvo = () => new InvalidRequestError('Convo not found', 'InvalidConvo');
const messageNotFound = () => new InvalidRequestError('Message not found');

// What a log event of the store is in the lexicon.
const LOG_TYPES = {
  message: `${DEFS}#logCreateMessage`,
  addReaction: `${DEFS}#logAddReaction`,
  removeReaction: `${DEFS}#logRemoveReaction`,
  accept: `${DEFS}#logAcceptConvo`,
};

// Reads a response's body as JSON, refusing one beyond `max` bytes.
async function cappedJson(res, max) {
  const chunks = [];
  let size = 0;
  for await (const chunk of res.body) {
    size += chunk.length;
    if (size > max) throw new Error(`the answer is larger than ${max} bytes`);
    chunks.push(chunk);
  }
  return JSON.parse(Buffer.concat(chunks).toString('utf8'));
}

function batches(items, size) {
  const out = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

// A post view of the AppView as the record embed of a message shows it.
function viewRecord(post) {
  return {
    $type: `${RECORD_EMBED}#viewRecord`,
    uri: post.uri,
    cid: post.cid,
    author: post.author,
    value: post.record,
    ...(post.labels ? { labels: post.labels } : {}),
    ...(post.embed ? { embeds: [post.embed] } : {}),
    replyCount: post.replyCount,
    repostCount: post.repostCount,
    likeCount: post.likeCount,
    quoteCount: post.quoteCount,
    indexedAt: post.indexedAt,
  };
}

export async function startChatService({ host, port, plcUrl, appViewUrl, dbFile, log = () => {} }) {
  const did = `did:web:localhost%3A${port}`;
  const url = `http://${host}:${port}`;
  const idResolver = localIdResolver(plcUrl);
  const issuer = issuerData(idResolver, (msg) => log(`chat service: ${msg}`));
  const signingKey = async (iss, forceRefresh) => (await issuer(iss, forceRefresh)).signingKey;
  const store = openChatStore(dbFile);

  // --- reading from the AppView and the PLC ---------------------------------

  // The AppView's answer to a query, or undefined when it has none.
  async function appView(method, name, values) {
    const query = new URL(`/xrpc/${method}`, appViewUrl);
    for (const value of values) query.searchParams.append(name, value);
    try {
      const res = await fetch(query, { signal: AbortSignal.timeout(APPVIEW_TIMEOUT_MS) });
      if (!res.ok) {
        await res.body?.cancel();
        log(`chat service: ${method} answered ${res.status}`);
        return undefined;
      }
      return await cappedJson(res, APPVIEW_MAX_BYTES);
    } catch (err) {
      log(`chat service: ${method}: ${err?.message || err}`);
      return undefined;
    }
  }

  // An account the AppView does not know (yet): its handle from its DID
  // document.
  async function profileFromDidDoc(member) {
    try {
      const data = await idResolver.did.resolveAtprotoData(member);
      return { did: member, handle: data.handle ?? 'handle.invalid' };
    } catch {
      return { did: member, handle: 'handle.invalid' };
    }
  }

  // DID → chat.bsky.actor.defs#profileViewBasic.
  async function profilesOf(dids) {
    const unique = [...new Set(dids)];
    const found = new Map();
    const answers = await Promise.all(
      batches(unique, APPVIEW_BATCH).map((actors) => appView('app.bsky.actor.getProfiles', 'actors', actors)),
    );
    for (const profile of answers.flatMap((answer) => answer?.profiles ?? [])) {
      found.set(profile.did, {
        did: profile.did,
        handle: profile.handle,
        ...(profile.displayName !== undefined ? { displayName: profile.displayName } : {}),
        ...(profile.avatar !== undefined ? { avatar: profile.avatar } : {}),
      });
    }
    const missing = unique.filter((member) => !found.has(member));
    for (const profile of await Promise.all(missing.map(profileFromDidDoc))) found.set(profile.did, profile);
    return found;
  }

  // DID → the AppView's relationship of `actor` with it (following,
  // followedBy, blocking, blockedBy, ...); refuses when the AppView cannot
  // tell, since a block might go unseen.
  async function relationshipsOf(actor, others) {
    const query = new URL('/xrpc/app.bsky.graph.getRelationships', appViewUrl);
    query.searchParams.set('actor', actor);
    for (const other of others) query.searchParams.append('others', other);
    let answer;
    try {
      const res = await fetch(query, { signal: AbortSignal.timeout(APPVIEW_TIMEOUT_MS) });
      if (res.ok) answer = await cappedJson(res, APPVIEW_MAX_BYTES);
      else await res.body?.cancel();
    } catch (err) {
      log(`chat service: getRelationships: ${err?.message || err}`);
    }
    if (!Array.isArray(answer?.relationships)) {
      throw new InvalidRequestError('could not read the relationships of the members', 'RelationshipsUnknown');
    }
    return new Map(answer.relationships.filter((r) => typeof r?.did === 'string').map((r) => [r.did, r]));
  }

  // Refuses when the caller and one of the others block each other either way.
  function assertNoBlock(relationships) {
    for (const relation of relationships.values()) {
      if (relation.blocking || relation.blockingByList) throw new InvalidRequestError('the caller blocks a member', 'BlockedSubject');
      if (relation.blockedBy || relation.blockedByList) throw new InvalidRequestError('a member blocks the caller', 'BlockedActor');
    }
  }

  // Post AT URI → the post's view, for the posts the AppView has.
  async function postsOf(uris) {
    const posts = uris.filter((uri) => uri.includes('/app.bsky.feed.post/'));
    const answers = await Promise.all(
      batches([...new Set(posts)], APPVIEW_BATCH).map((batch) => appView('app.bsky.feed.getPosts', 'uris', batch)),
    );
    return new Map(answers.flatMap((answer) => answer?.posts ?? []).map((post) => [post.uri, post]));
  }

  // --- views -------------------------------------------------------------------

  // The message views of stored messages (each as its reader sees it), with
  // their embedded posts read from the AppView.
  async function messageViews(messages) {
    const embedded = messages.filter((m) => !m.deleted && m.embed).map((m) => m.embed.record.uri);
    const posts = embedded.length > 0 ? await postsOf(embedded) : new Map();
    const embedView = (embed) => {
      const post = posts.get(embed.record.uri);
      return {
        $type: `${RECORD_EMBED}#view`,
        record: post
          ? viewRecord(post)
          : { $type: `${RECORD_EMBED}#viewNotFound`, uri: embed.record.uri, notFound: true },
      };
    };
    return messages.map((m) => {
      const common = { id: m.id, rev: m.rev, sender: { did: m.sender }, sentAt: m.sent_at };
      if (m.deleted) return { $type: `${DEFS}#deletedMessageView`, ...common };
      const reactions = store.reactions(m.id).map(reactionView);
      return {
        $type: `${DEFS}#messageView`,
        ...common,
        text: m.text,
        ...(m.facets ? { facets: m.facets } : {}),
        ...(m.embed ? { embed: embedView(m.embed) } : {}),
        ...(reactions.length > 0 ? { reactions } : {}),
      };
    });
  }

  function reactionView({ did: sender, value, created_at: createdAt }) {
    return { $type: `${DEFS}#reactionView`, value, sender: { did: sender }, createdAt };
  }

  // Conversation views for `viewer`, from rows with the viewer's own state.
  async function convoViews(rows, viewer) {
    const convos = rows.map((row) => ({
      row,
      members: store.members(row.id),
      last: store.lastMessage(row.id, viewer),
    }));
    const [profiles, lastViews] = await Promise.all([
      profilesOf(convos.flatMap((c) => c.members)),
      messageViews(convos.map((c) => c.last).filter(Boolean)),
    ]);
    const lastView = new Map(lastViews.map((view) => [view.id, view]));
    return convos.map(({ row, members, last }) => ({
      id: row.id,
      rev: row.rev,
      members: members.map((member) => profiles.get(member)),
      ...(last ? { lastMessage: lastView.get(last.id) } : {}),
      muted: row.muted === 1,
      status: row.status,
      unreadCount: store.unreadCount(row.id, viewer, row.last_read),
    }));
  }

  const convoView = async (row, viewer) => (await convoViews([row], viewer))[0];
  const convoAnswer = async (row, viewer) => ({ encoding: 'application/json', body: { convo: await convoView(row, viewer) } });
  const json = (body) => ({ encoding: 'application/json', body });

  // --- methods -------------------------------------------------------------------

  // The conversation `convoId` of the caller, with the caller's own state;
  // someone else's conversation is as unknown as a made-up one.
  function callersConvo(convoId, caller) {
    const row = store.membership(convoId, caller);
    if (!row) throw invalidConvo();
    return row;
  }

  function callersMessage(convoId, messageId, caller) {
    const message = store.message(convoId, messageId, caller);
    if (!message) throw messageNotFound();
    return message;
  }

  // A member who is not an account of the network cannot be added.
  async function assertAccount(member) {
    const doc = await idResolver.did.resolve(member).catch(() => null);
    if (!doc) throw new InvalidRequestError(`could not find ${member}`, 'RecipientNotFound');
  }

  // The message as the caller sees it, for a reaction: one deleted for them
  // takes none.
  function reactableMessage(convoId, messageId, caller) {
    const message = callersMessage(convoId, messageId, caller);
    if (message.deleted) throw new InvalidRequestError('the message was deleted', 'ReactionMessageDeleted');
    return message;
  }

  // The store's events as getLog's entries, each with its message as the
  // reader sees it.
  async function logViews(events, reader) {
    const ids = [...new Set(events.filter((e) => e.message_id).map((e) => e.message_id))];
    const rows = ids.map((id) => store.message(events.find((e) => e.message_id === id).convo_id, id, reader));
    const views = new Map((await messageViews(rows.filter(Boolean))).map((view) => [view.id, view]));
    return events.map((e) => {
      const common = { $type: LOG_TYPES[e.kind], rev: e.rev, convoId: e.convo_id };
      if (e.kind === 'accept') return common;
      const message = { message: views.get(e.message_id) };
      if (e.kind === 'message') return { ...common, ...message };
      return { ...common, ...message, reaction: reactionView({ did: e.actor, value: e.value, created_at: e.created_at }) };
    });
  }

  // muteConvo and unmuteConvo: `muted` for the caller only.
  const muting = (muted) => async ({ input, caller }) => {
    const { convoId } = input.body;
    callersConvo(convoId, caller);
    store.setMuted(convoId, caller, muted);
    return convoAnswer(callersConvo(convoId, caller), caller);
  };

  const methods = {
    listConvos: async ({ params, caller }) => {
      const rows = store.convosOf(caller, { limit: params.limit + 1, before: params.cursor, status: params.status });
      const page = rows.slice(0, params.limit);
      return json({
        convos: await convoViews(page, caller),
        ...(rows.length > params.limit ? { cursor: page.at(-1).activity } : {}),
      });
    },

    getConvo: async ({ params, caller }) => convoAnswer(callersConvo(params.convoId, caller), caller),

    // The conversation of exactly the members named and the caller, made
    // when there is none, and never across a block: a request for each
    // member who does not follow the caller. One the caller had left shows
    // again for them.
    getConvoForMembers: async ({ params, caller }) => {
      const others = [...new Set(params.members)].filter((member) => member !== caller);
      if (others.length === 0) throw new InvalidRequestError('a conversation needs a member besides the caller');
      await Promise.all(others.map(assertAccount));
      const relationships = await relationshipsOf(caller, others);
      assertNoBlock(relationships);
      const statusOf = (member) =>
        member === caller || relationships.get(member)?.followedBy ? 'accepted' : 'request';
      const { id } = store.convoForMembers([caller, ...others], statusOf);
      if (callersConvo(id, caller).left_convo) store.setLeft(id, caller, false);
      return convoAnswer(callersConvo(id, caller), caller);
    },

    getMessages: async ({ params, caller }) => {
      callersConvo(params.convoId, caller);
      const rows = store.messages(params.convoId, caller, { limit: params.limit + 1, before: params.cursor });
      const page = rows.slice(0, params.limit);
      return json({
        messages: await messageViews(page),
        ...(rows.length > params.limit ? { cursor: page.at(-1).id } : {}),
      });
    },

    sendMessage: async ({ input, caller }) => {
      const { convoId, message } = input.body;
      callersConvo(convoId, caller);
      if (message.replyTo) throw new InvalidRequestError('replies to messages are not supported here');
      if (message.embed && message.embed.$type !== RECORD_EMBED) {
        throw new InvalidRequestError(`only ${RECORD_EMBED} embeds are supported here`);
      }
      const others = store.members(convoId).filter((member) => member !== caller);
      assertNoBlock(await relationshipsOf(caller, others));
      const sent = store.addMessage(convoId, caller, message);
      return json((await messageViews([sent]))[0]);
    },

    // Read up to the message named, or (without one, or with an empty one)
    // up to the last message.
    updateRead: async ({ input, caller }) => {
      const { convoId, messageId } = input.body;
      callersConvo(convoId, caller);
      const upTo = messageId ? callersMessage(convoId, messageId, caller) : store.lastMessage(convoId, caller);
      if (upTo) store.markRead(convoId, caller, upTo.id);
      return convoAnswer(callersConvo(convoId, caller), caller);
    },

    muteConvo: muting(true),
    unmuteConvo: muting(false),

    // The caller stays a member but no longer lists the conversation, until
    // someone writes in it or the caller asks for it again.
    leaveConvo: async ({ input, caller }) => {
      const { convoId } = input.body;
      callersConvo(convoId, caller);
      store.setLeft(convoId, caller, true);
      return json({ convoId, rev: callersConvo(convoId, caller).rev });
    },

    // The caller's request becomes one of their accepted conversations.
    acceptConvo: async ({ input, caller }) => {
      const { convoId } = input.body;
      callersConvo(convoId, caller);
      const rev = store.accept(convoId, caller);
      return json(rev ? { rev } : {});
    },

    // One reaction of each kind per member, up to MAX_REACTIONS_PER_MEMBER
    // kinds; adding one the member has already changes nothing.
    addReaction: async ({ input, caller }) => {
      const { convoId, messageId, value } = input.body;
      callersConvo(convoId, caller);
      reactableMessage(convoId, messageId, caller);
      if (!EMOJI.test(value)) throw new InvalidRequestError('a reaction is one emoji', 'ReactionInvalidValue');
      const mine = store.reactionsBy(messageId, caller);
      if (!mine.includes(value) && mine.length >= MAX_REACTIONS_PER_MEMBER) {
        throw new InvalidRequestError(`at most ${MAX_REACTIONS_PER_MEMBER} reactions per member`, 'ReactionLimitReached');
      }
      store.addReaction(convoId, messageId, caller, value);
      return json({ message: (await messageViews([reactableMessage(convoId, messageId, caller)]))[0] });
    },

    // Removing one the member does not have changes nothing.
    removeReaction: async ({ input, caller }) => {
      const { convoId, messageId, value } = input.body;
      callersConvo(convoId, caller);
      reactableMessage(convoId, messageId, caller);
      store.removeReaction(convoId, messageId, caller, value);
      return json({ message: (await messageViews([reactableMessage(convoId, messageId, caller)]))[0] });
    },

    // The events of the caller's conversations after the cursor, the oldest
    // first, a page at a time. Without a cursor: none, and the cursor of now,
    // where a reader starts from (revs sort as they were made).
    getLog: async ({ params, caller }) => {
      if (!params.cursor) return json({ logs: [], cursor: TID.nextStr() });
      const events = store.eventsAfter(caller, params.cursor, LOG_PAGE);
      return json({ logs: await logViews(events, caller), cursor: events.at(-1)?.rev ?? params.cursor });
    },

    deleteMessageForSelf: async ({ input, caller }) => {
      const { convoId, messageId } = input.body;
      callersConvo(convoId, caller);
      callersMessage(convoId, messageId, caller);
      store.deleteForSelf(convoId, messageId, caller);
      return json((await messageViews([callersMessage(convoId, messageId, caller)]))[0]);
    },
  };

  const server = createServer(schemas, {
    payload: { jsonLimit: MAX_BODY_BYTES, textLimit: MAX_BODY_BYTES, blobLimit: MAX_BODY_BYTES },
    // Methods of the lexicons that this service does not implement.
    catchall: (req, res, next) => next(new MethodNotImplementedError()),
    errorParser: (err) => {
      if (!(err instanceof XRPCError)) log(`chat service: ${err?.stack || err}`);
      return XRPCError.fromError(err);
    },
  });
  for (const [name, handler] of Object.entries(methods)) {
    const nsid = `${CONVO}.${name}`;
    server.method(nsid, {
      // The caller: the issuer of a service token for this service and method.
      auth: async ({ req }) => ({ credentials: { did: (await verifyJwt(bearerToken(req), did, nsid, signingKey)).iss } }),
      handler: (ctx) => handler({ ...ctx, caller: ctx.auth.credentials.did }),
    });
  }
  server.routes.get('/xrpc/_health', (req, res) => res.json({ version: 'lumo-chat-0' }));
  server.routes.get('/.well-known/did.json', (req, res) =>
    res.json({
      '@context': ['https://www.w3.org/ns/did/v1'],
      id: did,
      service: [{ id: '#bsky_chat', type: 'BskyChatService', serviceEndpoint: `http://localhost:${port}` }],
    }),
  );

  const httpServer = http.createServer(server.router);
  httpServer.requestTimeout = REQUEST_TIMEOUT_MS;
  try {
    await new Promise((resolve, reject) => {
      httpServer.once('error', reject);
      httpServer.listen(port, host, () => {
        httpServer.off('error', reject);
        resolve();
      });
    });
  } catch (err) {
    store.close();
    throw err;
  }

  return {
    url,
    did,
    close: () =>
      new Promise((resolve) => {
        httpServer.closeAllConnections();
        httpServer.close(() => {
          store.close();
          resolve();
        });
      }),
  };
}
