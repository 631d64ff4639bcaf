// Checks the running local network against its state file: what the app and
// the other tests rely on. Needs `tests/net/up` first. Runs on the machine's
// Node (node --test tests/net/).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const statePath = path.join(here, 'state.json');

let state;
const sessions = new Map();

function account(handle) {
  const a = state.accounts.find((x) => x.handle === handle);
  assert.ok(a, `no account ${handle} in the state file`);
  return a;
}

async function xrpc(base, method, { params, body, token, headers = {} } = {}) {
  const url = new URL(`/xrpc/${method}`, base);
  for (const [k, v] of Object.entries(params ?? {})) url.searchParams.set(k, String(v));
  const res = await fetch(url, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
      ...(token ? { authorization: `Bearer ${token}` } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: res.status, json, text };
}

// One session per account for the whole file (createSession costs ~0.4 s).
async function session(handle) {
  if (!sessions.has(handle)) {
    const res = await xrpc(state.accountServer, 'com.atproto.server.createSession', {
      body: { identifier: handle, password: account(handle).password },
    });
    assert.equal(res.status, 200, `createSession for ${handle}: ${res.text}`);
    sessions.set(handle, res.json);
  }
  return sessions.get(handle);
}

const b64url = (buf) => Buffer.from(buf).toString('base64url');
function hs256(header, payload, secret) {
  const signing = `${b64url(JSON.stringify(header))}.${b64url(JSON.stringify(payload))}`;
  const sig = crypto.createHmac('sha256', secret).update(signing).digest();
  return `${signing}.${b64url(sig)}`;
}

before(() => {
  assert.ok(fs.existsSync(statePath), `${statePath} is missing: run tests/net/up first`);
  state = JSON.parse(fs.readFileSync(statePath, 'utf8'));
});

describe('state file', () => {
  test('names the servers on the loopback address', () => {
    for (const key of ['accountServer', 'appView', 'plc']) {
      assert.match(state[key], /^http:\/\/127\.0\.0\.1:\d+$/, key);
    }
    assert.match(state.pdsDid, /^did:/);
    assert.equal(typeof state.jwtSecret, 'string');
    assert.ok(state.jwtSecret.length > 0);
  });

  test('holds the seeded accounts', () => {
    const handles = state.accounts.map((a) => a.handle);
    for (const h of ['alice.test', 'bob.test', 'carol.test', 'mallory.test']) {
      assert.ok(handles.includes(h), h);
    }
    for (const a of state.accounts) {
      assert.match(a.did, /^did:plc:/);
      assert.ok(a.password.length >= 12);
    }
    assert.equal(account('alice.test').displayName, 'Alice Andrade');
    assert.equal(account('bob.test').displayName, 'Bob Barbosa');
    assert.equal(account('carol.test').displayName, null);
    assert.match(account('mallory.test').displayName, /<img src=x onerror=alert\(1\)>/);
    assert.match(account('mallory.test').displayName, /<\/script>/);
    assert.match(account('alice.test').appPassword, /^[a-z0-9]{4}(-[a-z0-9]{4}){3}$/);
  });
});

describe('account server', () => {
  test('every listening socket of the network process is on 127.0.0.1', (t) => {
    if (!fs.existsSync('/proc/net/tcp')) return t.skip('no /proc on this system');
    const pid = state.pid;
    const inodes = new Set();
    for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
      let target;
      try {
        target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      } catch {
        continue;
      }
      const m = /^socket:\[(\d+)\]$/.exec(target);
      if (m) inodes.add(m[1]);
    }
    const listening = [];
    for (const file of ['/proc/net/tcp', '/proc/net/tcp6']) {
      if (!fs.existsSync(file)) continue;
      for (const line of fs.readFileSync(file, 'utf8').split('\n').slice(1)) {
        const f = line.trim().split(/\s+/);
        if (f.length < 10 || f[3] !== '0A' || !inodes.has(f[9])) continue;
        listening.push({ file, local: f[1] });
      }
    }
    const ports = listening.map((l) => parseInt(l.local.split(':')[1], 16));
    for (const p of [state.accountServer, state.appView, state.plc].map((u) => Number(new URL(u).port))) {
      assert.ok(ports.includes(p), `port ${p} is not among the network's listeners ${ports}`);
    }
    for (const l of listening) {
      assert.equal(l.file, '/proc/net/tcp', `an IPv6 listener: ${l.local}`);
      assert.equal(l.local.split(':')[0], '0100007F', `a listener not on 127.0.0.1: ${l.local}`);
    }
  });

  test('createSession answers tokens for the right account', async () => {
    const s = await session('alice.test');
    assert.equal(s.did, account('alice.test').did);
    assert.equal(s.handle, 'alice.test');
    assert.ok(s.accessJwt && s.refreshJwt);
  });

  test('the app password signs in', async () => {
    const res = await xrpc(state.accountServer, 'com.atproto.server.createSession', {
      body: { identifier: 'alice.test', password: account('alice.test').appPassword },
    });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.did, account('alice.test').did);
  });

  test('a wrong password is refused with AuthenticationRequired', async () => {
    const res = await xrpc(state.accountServer, 'com.atproto.server.createSession', {
      body: { identifier: 'alice.test', password: 'not-the-password' },
    });
    assert.equal(res.status, 401);
    assert.equal(res.json.error, 'AuthenticationRequired');
  });

  test('an access token signed with the JWT secret for the stated audience is accepted', async () => {
    const now = Math.floor(Date.now() / 1000);
    const token = hs256(
      { alg: 'HS256', typ: state.accessTokenType },
      { scope: 'com.atproto.access', sub: account('bob.test').did, aud: state.accessTokenAudience, iat: now, exp: now + 300 },
      state.jwtSecret,
    );
    const res = await xrpc(state.accountServer, 'com.atproto.server.getSession', { token });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.did, account('bob.test').did);
  });

  test('an expired access token gets 400 ExpiredToken "Token has expired"', async () => {
    const now = Math.floor(Date.now() / 1000);
    const token = hs256(
      { alg: 'HS256', typ: state.accessTokenType },
      { scope: 'com.atproto.access', sub: account('alice.test').did, aud: state.accessTokenAudience, iat: now - 7200, exp: now - 60 },
      state.jwtSecret,
    );
    const res = await xrpc(state.accountServer, 'com.atproto.server.getSession', { token });
    assert.equal(res.status, 400, res.text);
    assert.deepEqual(res.json, { error: 'ExpiredToken', message: 'Token has expired' });
  });

  test('an expired token without the access type in its header is InvalidToken', async () => {
    const now = Math.floor(Date.now() / 1000);
    const token = hs256(
      { alg: 'HS256' },
      { scope: 'com.atproto.access', sub: account('alice.test').did, aud: state.accessTokenAudience, iat: now - 7200, exp: now - 60 },
      state.jwtSecret,
    );
    const res = await xrpc(state.accountServer, 'com.atproto.server.getSession', { token });
    assert.equal(res.status, 400, res.text);
    assert.equal(res.json.error, 'InvalidToken');
  });

  test('no token gets 401 AuthMissing', async () => {
    const res = await xrpc(state.accountServer, 'com.atproto.server.getSession');
    assert.equal(res.status, 401);
    assert.equal(res.json.error, 'AuthMissing');
  });
});

describe('seeded data through the account server', () => {
  test("alice's timeline shows the seeded posts and bob's repost", async () => {
    const { accessJwt } = await session('alice.test');
    const seen = [];
    let cursor;
    for (let page = 0; page < 4; page++) {
      const res = await xrpc(state.accountServer, 'app.bsky.feed.getTimeline', {
        token: accessJwt,
        params: { limit: 50, ...(cursor ? { cursor } : {}) },
      });
      assert.equal(res.status, 200, res.text);
      seen.push(...res.json.feed);
      cursor = res.json.cursor;
      if (!cursor) break;
    }
    const uris = new Set(seen.map((i) => i.post.uri));
    for (const name of ['threadRoot', 'quote', 'imagesWithAlt', 'imagesWithoutAlt', 'linkCard', 'hostileText']) {
      assert.ok(uris.has(state.posts[name].uri), name);
    }
    const repost = seen.find((i) => i.reason?.$type === 'app.bsky.feed.defs#reasonRepost');
    assert.equal(repost?.post.uri, state.posts.repostedByBob.uri);
    assert.equal(repost.reason.by.displayName, 'Bob Barbosa');
    assert.ok(seen.length > 50, 'the timeline has more than one page');
  });

  test('the hostile text comes back as it was written', async () => {
    const { accessJwt } = await session('alice.test');
    const res = await xrpc(state.accountServer, 'app.bsky.feed.getPosts', {
      token: accessJwt,
      params: { uris: state.posts.hostileText.uri },
    });
    assert.equal(res.status, 200, res.text);
    const text = res.json.posts[0].record.text;
    for (const piece of ['<img src=x onerror=alert(1)>', '</script><script>alert(2)</script>', `"`, `'`, '&amp; &']) {
      assert.ok(text.includes(piece), piece);
    }
  });

  test("for carol, the parent of bob's reply to mallory is blocked", async () => {
    const { accessJwt } = await session('carol.test');
    const res = await xrpc(state.accountServer, 'app.bsky.feed.getPostThread', {
      token: accessJwt,
      params: { uri: state.posts.replyToBlocked.uri },
    });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.thread.parent.$type, 'app.bsky.feed.defs#blockedPost');
  });

  test('the thread is three levels deep', async () => {
    const { accessJwt } = await session('alice.test');
    const res = await xrpc(state.accountServer, 'app.bsky.feed.getPostThread', {
      token: accessJwt,
      params: { uri: state.posts.threadRoot.uri },
    });
    assert.equal(res.status, 200, res.text);
    const reply1 = res.json.thread.replies.find((r) => r.post.uri === state.posts.threadReply1.uri);
    assert.ok(reply1, 'the first reply');
    assert.equal(reply1.replies[0]?.post.uri, state.posts.threadReply2.uri);
  });

  test('the bookmark is listed', async () => {
    const { accessJwt } = await session('alice.test');
    const res = await xrpc(state.accountServer, 'app.bsky.bookmark.getBookmarks', { token: accessJwt });
    assert.equal(res.status, 200, res.text);
    assert.ok(res.json.bookmarks.some((b) => b.subject.uri === state.bookmarks.aliceBookmarksBobHello.subject.uri));
  });
});

describe('AppView', () => {
  test('getPopularFeedGenerators lists the seeded feed generator', async () => {
    const res = await xrpc(state.appView, 'app.bsky.unspecced.getPopularFeedGenerators');
    assert.equal(res.status, 200, res.text);
    const feed = res.json.feeds.find((f) => f.uri === state.feedGenerators.demo.uri);
    assert.ok(feed, 'the seeded feed generator');
    assert.equal(feed.displayName, state.feedGenerators.demo.displayName);
  });

  test('the curated list has its members', async () => {
    const res = await xrpc(state.appView, 'app.bsky.graph.getList', { params: { list: state.lists.friends.uri } });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.list.purpose, 'app.bsky.graph.defs#curatelist');
    assert.deepEqual(res.json.items.map((i) => i.subject.did).sort(), [...state.lists.friends.members].sort());
  });

  test('pictures are served as JPEG from the loopback AppView', async () => {
    const res = await xrpc(state.appView, 'app.bsky.feed.getPosts', { params: { uris: state.posts.imagesWithoutAlt.uri } });
    assert.equal(res.status, 200, res.text);
    const image = res.json.posts[0].embed.images[0];
    assert.equal(image.alt, '');
    assert.ok(image.thumb.startsWith(`${state.appView}/img/`), image.thumb);
    const pic = await fetch(image.thumb);
    assert.equal(pic.status, 200);
    assert.equal(pic.headers.get('content-type'), 'image/jpeg');
    const bytes = Buffer.from(await pic.arrayBuffer());
    assert.deepEqual([...bytes.subarray(0, 2)], [0xff, 0xd8]);
  });
});
