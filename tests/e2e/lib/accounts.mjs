// Fresh accounts on the local network for tests that change an account's
// state (posts, preferences), so the seeded accounts stay as seeded.
import { randomBytes } from 'node:crypto';

// One XRPC call to the account server at base; throws with the method, status and error name.
// A list in the query is sent as the parameter repeated.
export async function xrpc(base, method, { body, token, query, headers } = {}) {
  const url = new URL(`/xrpc/${method}`, base);
  for (const [key, value] of Object.entries(query ?? {})) {
    for (const each of [value].flat()) url.searchParams.append(key, each);
  }
  const response = await fetch(url, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => null);
  if (!response.ok) throw new Error(`${method}: ${response.status} ${answer?.error ?? ''}`);
  return answer;
}

// The account server's limit of writes per applyWrites.
const WRITES_PER_CALL = 200;

// Many posts of `user` at once, dated `stepMs` apart from `start` (a time in
// ms), their texts from `text(i)`; their { uri, cid }, in order.
export async function writePosts(network, user, count, text, start, stepMs) {
  const made = [];
  for (let i = 0; i < count; i += WRITES_PER_CALL) {
    const writes = Array.from({ length: Math.min(WRITES_PER_CALL, count - i) }, (_, j) => ({
      $type: 'com.atproto.repo.applyWrites#create',
      collection: 'app.bsky.feed.post',
      value: {
        $type: 'app.bsky.feed.post', text: text(i + j), langs: ['pt'],
        createdAt: new Date(start + (i + j) * stepMs).toISOString(),
      },
    }));
    const answer = await xrpc(network.accountServer, 'com.atproto.repo.applyWrites',
      { token: user.token, body: { repo: user.did, writes } });
    made.push(...answer.results.map(({ uri, cid }) => ({ uri, cid })));
  }
  return made;
}

export async function createAccount(network, prefix) {
  const handle = `${prefix}${randomBytes(3).toString('hex')}.test`;
  const password = randomBytes(16).toString('hex');
  const email = `${handle}@lumo.test`;
  const made = await xrpc(network.accountServer, 'com.atproto.server.createAccount',
    { body: { handle, email, password } });
  const account = { handle, password, email, did: made.did, token: made.accessJwt };

  account.post = async (text, extra = {}) => xrpc(network.accountServer, 'com.atproto.repo.createRecord', {
    token: account.token,
    body: {
      repo: account.did, collection: 'app.bsky.feed.post',
      record: { $type: 'app.bsky.feed.post', text, createdAt: new Date().toISOString(), ...extra },
    },
  });
  account.setProfile = async (displayName) => xrpc(network.accountServer, 'com.atproto.repo.putRecord', {
    token: account.token,
    body: {
      repo: account.did, collection: 'app.bsky.actor.profile', rkey: 'self',
      record: { $type: 'app.bsky.actor.profile', displayName },
    },
  });
  // A like or repost of a post ({ uri, cid }).
  const subjectRecord = (collection) => async (post) => xrpc(network.accountServer, 'com.atproto.repo.createRecord', {
    token: account.token,
    body: {
      repo: account.did, collection,
      record: { $type: collection, subject: { uri: post.uri, cid: post.cid }, createdAt: new Date().toISOString() },
    },
  });
  // A chat.bsky.convo method of the network's chat service, through the
  // account server: chat('sendMessage', { body }).
  account.chat = async (method, { query, body } = {}) => xrpc(network.accountServer, `chat.bsky.convo.${method}`, {
    token: account.token, query, body, headers: { 'atproto-proxy': `${network.chatServiceDid}#bsky_chat` },
  });
  account.like = subjectRecord('app.bsky.feed.like');
  account.repost = subjectRecord('app.bsky.feed.repost');
  account.follow = async (did) => xrpc(network.accountServer, 'com.atproto.repo.createRecord', {
    token: account.token,
    body: {
      repo: account.did, collection: 'app.bsky.graph.follow',
      record: { $type: 'app.bsky.graph.follow', subject: did, createdAt: new Date().toISOString() },
    },
  });
  account.setMutedWords = async (words) => xrpc(network.accountServer, 'app.bsky.actor.putPreferences', {
    token: account.token,
    body: {
      preferences: [{
        $type: 'app.bsky.actor.defs#mutedWordsPref',
        items: words.map((value) => ({ value, targets: ['content'] })),
      }],
    },
  });
  // The account's saved feeds (feed generator addresses), the first pinned.
  account.setSavedFeeds = async (uris) => xrpc(network.accountServer, 'app.bsky.actor.putPreferences', {
    token: account.token,
    body: {
      preferences: [{
        $type: 'app.bsky.actor.defs#savedFeedsPrefV2',
        items: uris.map((value, i) => ({ id: `feed${i}`, type: 'feed', value, pinned: i === 0 })),
      }],
    },
  });
  // Waits until the AppView lists the account's post in its own timeline.
  account.waitForTimeline = async (uris) => {
    const deadline = Date.now() + 15000;
    while (Date.now() < deadline) {
      const feed = await xrpc(network.accountServer, 'app.bsky.feed.getTimeline',
        { token: account.token, query: { limit: '100' } }).catch(() => null);
      const seen = new Set((feed?.feed ?? []).map((item) => item.post.uri));
      if (uris.every((uri) => seen.has(uri))) return;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    throw new Error('the AppView did not list the new posts in time');
  };
  return account;
}
