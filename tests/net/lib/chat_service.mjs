// The network's chat service, our own small stand-in written from the
// chat.bsky.convo lexicons: direct conversations between accounts of the
// network, their messages, and each member's read state, mute, leaving and
// deletions for themselves. Kept in a SQLite file (chat_store.mjs), so it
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

const CONVO = 'chat.bsky.convo';
const DEFS = `${CONVO}.defs`;
const RECORD_EMBED = 'app.bsky.embed.record';

const invalidConvo = () => new InvalidRequestError('Convo not found', 'InvalidConvo');
const messageNotFound = () => new InvalidRequestError('Message not found');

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
      return {
        $type: `${DEFS}#messageView`,
        ...common,
        text: m.text,
        ...(m.facets ? { facets: m.facets } : {}),
        ...(m.embed ? { embed: embedView(m.embed) } : {}),
      };
    });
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
      status: 'accepted',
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

  // muteConvo and unmuteConvo: `muted` for the caller only.
  const muting = (muted) => async ({ input, caller }) => {
    const { convoId } = input.body;
    callersConvo(convoId, caller);
    store.setMuted(convoId, caller, muted);
    return convoAnswer(callersConvo(convoId, caller), caller);
  };

  const methods = {
    listConvos: async ({ params, caller }) => {
      const rows = store.convosOf(caller, { limit: params.limit + 1, before: params.cursor });
      const page = rows.slice(0, params.limit);
      return json({
        convos: await convoViews(page, caller),
        ...(rows.length > params.limit ? { cursor: page.at(-1).activity } : {}),
      });
    },

    getConvo: async ({ params, caller }) => convoAnswer(callersConvo(params.convoId, caller), caller),

    // The conversation of exactly the members named and the caller, made
    // when there is none; one the caller had left shows again for them.
    getConvoForMembers: async ({ params, caller }) => {
      const others = [...new Set(params.members)].filter((member) => member !== caller);
      if (others.length === 0) throw new InvalidRequestError('a conversation needs a member besides the caller');
      await Promise.all(others.map(assertAccount));
      const { id } = store.convoForMembers([caller, ...others]);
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
