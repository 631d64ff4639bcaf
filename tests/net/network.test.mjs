// Checks the running local network against its state file: what the app and
// the other tests rely on. Needs `tests/net/up` first. Runs on the machine's
// Node (node --test tests/net/).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { processedVideo } from './lib/video_processing.mjs';
import { forgedServiceToken, hs256, xrpc } from './lib/xrpc_test_client.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const statePath = path.join(here, 'state.json');

let state;
const sessions = new Map();

function account(handle) {
  const a = state.accounts.find((x) => x.handle === handle);
  assert.ok(a, `no account ${handle} in the state file`);
  return a;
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

before(() => {
  assert.ok(fs.existsSync(statePath), `${statePath} is missing: run tests/net/up first`);
  state = JSON.parse(fs.readFileSync(statePath, 'utf8'));
});

describe('state file', () => {
  test('names the servers on the loopback address, the PDS by its public address', () => {
    for (const key of ['appView', 'plc', 'videoService', 'chatService']) {
      assert.match(state[key], /^http:\/\/127\.0\.0\.1:\d+$/, key);
    }
    assert.match(state.accountServer, /^http:\/\/localhost:\d+$/);
    assert.equal(state.accountServer, state.pdsPublicUrl);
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
    for (const p of [state.accountServer, state.appView, state.plc, state.videoService, state.chatService].map((u) => Number(new URL(u).port))) {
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

describe('account server DID', () => {
  test('is the did:web of its host, and the audience of its access tokens', async () => {
    const port = new URL(state.accountServer).port;
    assert.equal(state.pdsDid, `did:web:localhost%3A${port}`);
    assert.equal(state.accessTokenAudience, state.pdsDid);
    const described = await xrpc(state.accountServer, 'com.atproto.server.describeServer');
    assert.equal(described.status, 200, described.text);
    assert.equal(described.json.did, state.pdsDid);
  });
});

describe('video service', () => {
  const UPLOAD = 'app.bsky.video.uploadVideo';
  const STATUS = 'app.bsky.video.getJobStatus';
  const UPLOAD_BLOB = 'com.atproto.repo.uploadBlob';
  const RUNNING_STATES = ['JOB_STATE_CREATED', 'JOB_STATE_ENCODING', 'JOB_STATE_ENCODED', 'JOB_STATE_SCANNING',
    'JOB_STATE_SCANNED', 'JOB_STATE_UPLOADING', 'JOB_STATE_UPLOADED'];
  // The start of an MP4 file: the PDS reads bytes like these as video/mp4.
  const MP4_HEAD = Buffer.from('\0\0\0\x18ftypmp42\0\0\0\0mp42isom', 'latin1');
  // A whole 1x1 PNG: a picture, whatever follows it.
  const PNG = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');
  const video = (marker, head = MP4_HEAD) =>
    Buffer.concat([head, crypto.randomBytes(32), Buffer.from(marker ? `\nlumo-video-test: ${marker}\n` : '\n')]);

  // A fresh account owns the jobs and the video post, so the seeded
  // accounts' posts stay as seeded.
  let owner;

  before(async () => {
    const handle = `video${crypto.randomBytes(3).toString('hex')}.test`;
    const res = await xrpc(state.accountServer, 'com.atproto.server.createAccount', {
      body: { handle, email: `${handle}@lumo.test`, password: crypto.randomBytes(16).toString('hex') },
    });
    assert.equal(res.status, 200, `createAccount: ${res.json?.error}`);
    sessions.set(handle, res.json);
    owner = handle;
  });

  async function serviceToken(handle, lxm, { aud = state.videoServiceDid, exp } = {}) {
    const { accessJwt } = await session(handle);
    const res = await xrpc(state.accountServer, 'com.atproto.server.getServiceAuth', {
      token: accessJwt,
      params: { aud, ...(lxm ? { lxm } : {}), ...(exp ? { exp } : {}) },
    });
    assert.equal(res.status, 200, `getServiceAuth: ${res.json?.error}`);
    return res.json.token;
  }

  // What uploadVideo takes: a token for the uploader's own account server and
  // its uploadBlob, with which the service stores the processed video.
  const uploadToken = (handle, { exp } = {}) =>
    serviceToken(handle, UPLOAD_BLOB, { aud: state.pdsDid, exp: exp ?? Math.floor(Date.now() / 1000) + 1800 });

  // The query parameters the public service asks for: the uploader, a file name.
  const uploadParams = async (handle = owner) => ({ did: (await session(handle)).did, name: 'clip.mp4' });

  async function upload(bytes, { token, contentType = 'video/mp4', params } = {}) {
    const url = new URL(`/xrpc/${UPLOAD}`, state.videoService);
    for (const [k, v] of Object.entries(params ?? (await uploadParams()))) url.searchParams.set(k, v);
    const res = await fetch(url, {
      method: 'POST',
      headers: { 'content-type': contentType, ...(token ? { authorization: `Bearer ${token}` } : {}) },
      body: bytes,
    });
    return { status: res.status, json: await res.json() };
  }

  const jobStatus = (jobId, token) => xrpc(state.videoService, STATUS, { token, params: jobId ? { jobId } : {} });

  async function testView(jobId) {
    const res = await fetch(new URL(`/lumo/jobs/${jobId}`, state.videoService));
    assert.equal(res.status, 200);
    return res.json();
  }
  const statusChecks = async (jobId) => (await testView(jobId)).statusChecks;

  async function jobsOf(handle) {
    const url = new URL('/lumo/jobs', state.videoService);
    url.searchParams.set('did', (await session(handle)).did);
    const res = await fetch(url);
    assert.equal(res.status, 200);
    return (await res.json()).jobs;
  }

  async function newJob(bytes = video(), { token } = {}) {
    const res = await upload(bytes, { token: token ?? (await uploadToken(owner)) });
    assert.equal(res.status, 200, JSON.stringify(res.json));
    return res.json.jobStatus;
  }

  const waitUntil = (epochSeconds) => new Promise((resolve) => setTimeout(resolve, epochSeconds * 1000 + 200 - Date.now()));

  // What each method takes: the audience and method of its service token.
  const FORM = {
    [UPLOAD]: { aud: () => state.pdsDid, lxm: UPLOAD_BLOB },
    [STATUS]: { aud: () => state.videoServiceDid, lxm: STATUS },
  };
  // The other method's form, piece by piece.
  const OTHER = { [UPLOAD]: STATUS, [STATUS]: UPLOAD };

  // A token the PDS signed, in the form the method takes, that has expired.
  async function expiredToken(method) {
    const exp = Math.floor(Date.now() / 1000) + 2;
    const token = await serviceToken(owner, FORM[method].lxm, { aud: FORM[method].aud(), exp });
    await waitUntil(exp);
    return token;
  }

  // The right claims for the method, signed with a fresh key instead of the account's.
  async function forgedToken(method) {
    return forgedServiceToken({ iss: (await session(owner)).did, aud: FORM[method].aud(), lxm: FORM[method].lxm });
  }

  test('its DID is a did:web for its own port, with the DID document served there', async () => {
    assert.equal(state.videoServiceDid, `did:web:localhost%3A${new URL(state.videoService).port}`);
    const res = await fetch(new URL('/.well-known/did.json', state.videoService));
    assert.equal(res.status, 200);
    assert.equal((await res.json()).id, state.videoServiceDid);
  });

  describe('refuses a call without a valid service token for it', () => {
    // Each case makes a token for a method (uploadVideo, getJobStatus) and
    // names the refusal of each.
    const token = (method, { aud = FORM[method].aud(), lxm = FORM[method].lxm } = {}) =>
      serviceToken(owner, lxm, { aud });
    const both = (error) => ({ [UPLOAD]: error, [STATUS]: error });
    const cases = [
      ['no token', async () => undefined, both('AuthMissing')],
      ["the account's access token", async () => (await session(owner)).accessJwt, both('BadJwtType')],
      ['a token for another service', (m) => token(m, { aud: state.appViewDid }), both('BadJwtAudience')],
      ["a token for the other method's audience", (m) => token(m, { aud: FORM[OTHER[m]].aud() }), both('BadJwtAudience')],
      ['a token for the other method', (m) => token(m, { lxm: FORM[OTHER[m]].lxm }), both('BadJwtLexiconMethod')],
      ["the other method's token", (m) => token(OTHER[m]),
        { [UPLOAD]: 'BadJwtLexiconMethod', [STATUS]: 'BadJwtAudience' }],
      ['a token for no method', (m) => token(m, { lxm: null }), both('BadJwtLexiconMethod')],
      ['an expired token', expiredToken, both('JwtExpired')],
      ["a token signed with a key not the account's", forgedToken, both('BadJwtSignature')],
    ];
    for (const [what, makeToken, errors] of cases) {
      test(what, async () => {
        const job = await newJob();
        const [uploadWith, statusWith] = await Promise.all([makeToken(UPLOAD), makeToken(STATUS)]);
        const answers = { [UPLOAD]: await upload(video(), { token: uploadWith }), [STATUS]: await jobStatus(job.jobId, statusWith) };
        for (const method of [UPLOAD, STATUS]) {
          const res = answers[method];
          assert.equal(res.status, 401, `${method}: ${JSON.stringify(res.json)}`);
          assert.equal(res.json.error, errors[method], method);
          assert.equal(typeof res.json.message, 'string', method);
        }
        if (errors[STATUS] === 'BadJwtSignature') assert.match(answers[STATUS].json.message, /does not match/);
        assert.equal(await statusChecks(job.jobId), 0, 'a refused check is not counted');
      });
    }
  });

  test('uploadVideo refuses a token for the video service itself', async () => {
    const before = (await jobsOf(owner)).length;
    const cases = [
      ['for the service and uploadVideo', { aud: state.videoServiceDid, lxm: UPLOAD }, 'BadJwtLexiconMethod'],
      ['for the service and uploadBlob', { aud: state.videoServiceDid, lxm: UPLOAD_BLOB }, 'BadJwtAudience'],
      ['for the account server and uploadVideo', { aud: state.pdsDid, lxm: UPLOAD }, 'BadJwtLexiconMethod'],
    ];
    for (const [what, { aud, lxm }, error] of cases) {
      const res = await upload(video(), { token: await serviceToken(owner, lxm, { aud }) });
      assert.equal(res.status, 401, `${what}: ${JSON.stringify(res.json)}`);
      assert.equal(res.json.error, error, what);
    }
    assert.equal((await jobsOf(owner)).length, before, 'a refused upload makes no job');
  });

  test('refuses bad input', async () => {
    const token = await uploadToken(owner);
    const statusToken = await serviceToken(owner, STATUS);
    const { did } = await session(owner);
    const oversize = await new Promise((resolve, reject) => {
      // Declares more than 100 MB and sends nothing: refused on the declaration.
      const req = http.request(new URL(`/xrpc/${UPLOAD}?did=${encodeURIComponent(did)}`, state.videoService), {
        method: 'POST',
        headers: { authorization: `Bearer ${token}`, 'content-type': 'video/mp4', 'content-length': '100000001' },
      });
      req.on('response', (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(text) }));
      });
      req.on('error', reject);
      req.flushHeaders();
    });
    const cases = [
      ['an empty body', await upload(Buffer.alloc(0), { token }), 400, 'InvalidRequest'],
      ['a body that is not video/mp4', await upload(video(), { token, contentType: 'image/png' }), 400, 'InvalidRequest'],
      ['an unknown marker', await upload(video('explode'), { token }), 400, 'InvalidRequest'],
      ['no did', await upload(video(), { token, params: { name: 'clip.mp4' } }), 400, 'InvalidRequest'],
      ["another account's did", await upload(video(), { token, params: await uploadParams('bob.test') }), 400,
        'InvalidRequest'],
      ['more than 100 MB', oversize, 413, 'PayloadTooLarge'],
      ['no jobId', await jobStatus(undefined, statusToken), 400, 'InvalidRequest'],
      ['an unknown jobId', await jobStatus('no-such-job', statusToken), 404, 'NotFound'],
    ];
    for (const [what, res, status, error] of cases) {
      assert.equal(res.status, status, `${what}: ${JSON.stringify(res.json)}`);
      assert.equal(res.json.error, error, what);
    }
  });

  describe('a job ends as its marker says', () => {
    const cases = [
      { what: 'no marker: completed at the 2nd check, and stays so', checks: ['running', 'done', 'done'] },
      { what: 'complete-after 4', marker: 'complete-after 4', checks: ['running', 'running', 'running', 'done'] },
      { what: 'complete-after 1', marker: 'complete-after 1', checks: ['done'] },
      { what: 'fail <message>', marker: 'fail A duração passa de 3 minutos', checks: ['failed', 'failed'],
        error: 'A duração passa de 3 minutos' },
      { what: 'stall: still running after six checks', marker: 'stall', checks: Array(6).fill('running') },
      { what: 'a file that is not a video fails when it would complete', head: PNG, checks: ['running', 'failed'],
        error: /not an MP4 video \(the account server reads it as image\/png\)/, failureCode: 'validation_failure' },
    ];
    for (const { what, marker, head, checks, error, failureCode } of cases) {
      test(what, async () => {
        const bytes = video(marker, head);
        const created = await newJob(bytes);
        assert.equal(created.state, 'JOB_STATE_CREATED');
        assert.equal(created.progress, 0);
        assert.equal(created.did, (await session(owner)).did);
        assert.match(created.jobId, /^\S+$/);

        const token = await serviceToken(owner, STATUS);
        let blob;
        for (const [i, expected] of checks.entries()) {
          const res = await jobStatus(created.jobId, token);
          assert.equal(res.status, 200, res.text);
          const job = res.json.jobStatus;
          const at = `check ${i + 1}: ${res.text}`;
          assert.equal(job.jobId, created.jobId, at);
          assert.equal(job.did, created.did, at);
          if (expected === 'running') {
            assert.ok(RUNNING_STATES.includes(job.state), at);
            assert.ok(Number.isInteger(job.progress) && job.progress >= 0 && job.progress < 100, at);
            assert.equal(job.blob, undefined, at);
          } else if (expected === 'failed') {
            assert.equal(job.state, 'JOB_STATE_FAILED', at);
            if (typeof error === 'string') assert.equal(job.error, error, at);
            else assert.match(job.error, error, at);
            if (failureCode) assert.equal(job.failureCode, failureCode, at);
            assert.equal(job.blob, undefined, at);
          } else {
            assert.equal(job.state, 'JOB_STATE_COMPLETED', at);
            assert.equal(job.blob.$type, 'blob', at);
            assert.match(job.blob.ref.$link, /^bafkrei[a-z2-7]+$/, at);
            assert.equal(job.blob.mimeType, 'video/mp4', at);
            assert.equal(job.blob.size, processedVideo(bytes).length, at);
            if (blob) assert.deepEqual(job.blob, blob, 'the same blob at every check');
            blob = job.blob;
          }
        }
        assert.equal(await statusChecks(created.jobId), checks.length);
      });
    }
  });

  test('the video is stored with the upload token: once that has expired, the job fails', async () => {
    const exp = Math.floor(Date.now() / 1000) + 2;
    const job = await newJob(video('complete-after 1'), { token: await uploadToken(owner, { exp }) });
    await waitUntil(exp);
    const res = await jobStatus(job.jobId, await serviceToken(owner, STATUS));
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.jobStatus.state, 'JOB_STATE_FAILED', res.text);
    assert.equal(res.json.jobStatus.failureCode, 'pds_upload_failure');
    assert.match(res.json.jobStatus.error, /JwtExpired/);
  });

  test("another account cannot read a job, and its tries are not counted", async () => {
    const job = await newJob();
    const res = await jobStatus(job.jobId, await serviceToken('bob.test', STATUS));
    assert.equal(res.status, 404, res.text);
    assert.equal(res.json.error, 'NotFound');
    assert.equal(await statusChecks(job.jobId), 0);
    const own = await jobStatus(job.jobId, await serviceToken(owner, STATUS));
    assert.equal(own.status, 200, own.text);
    assert.equal(await statusChecks(job.jobId), 1);
  });

  test('getUploadLimits answers for a token for it', async () => {
    const res = await xrpc(state.videoService, 'app.bsky.video.getUploadLimits', {
      token: await serviceToken(owner, 'app.bsky.video.getUploadLimits'),
    });
    assert.equal(res.status, 200, res.text);
    assert.equal(res.json.canUpload, true);
  });

  test('a completed job\'s blob goes into a video post, read back from the PDS and the AppView', async () => {
    const bytes = video();
    const job = await newJob(bytes);
    const token = await serviceToken(owner, STATUS);
    let status;
    for (let i = 0; i < 5 && status?.state !== 'JOB_STATE_COMPLETED'; i++) {
      status = (await jobStatus(job.jobId, token)).json.jobStatus;
    }
    assert.equal(status.state, 'JOB_STATE_COMPLETED');
    const listed = (await jobsOf(owner)).find((each) => each.jobId === job.jobId);
    assert.deepEqual(listed, {
      jobId: job.jobId, did: job.did, name: 'clip.mp4', state: 'JOB_STATE_COMPLETED', statusChecks: 2, blob: status.blob,
    });

    const me = await session(owner);
    const alt = 'Um vídeo de teste';
    const made = await xrpc(state.accountServer, 'com.atproto.repo.createRecord', {
      token: me.accessJwt,
      body: {
        repo: me.did,
        collection: 'app.bsky.feed.post',
        record: {
          $type: 'app.bsky.feed.post',
          text: 'Vídeo',
          createdAt: new Date().toISOString(),
          embed: { $type: 'app.bsky.embed.video', video: status.blob, alt },
        },
      },
    });
    assert.equal(made.status, 200, made.text);

    const rkey = made.json.uri.split('/').pop();
    const record = await xrpc(state.accountServer, 'com.atproto.repo.getRecord', {
      params: { repo: me.did, collection: 'app.bsky.feed.post', rkey },
    });
    assert.equal(record.status, 200, record.text);
    assert.deepEqual(record.json.value.embed, { $type: 'app.bsky.embed.video', video: status.blob, alt });

    // The PDS serves the processed video as the post's blob.
    const blob = await fetch(new URL(
      `/xrpc/com.atproto.sync.getBlob?did=${encodeURIComponent(me.did)}&cid=${status.blob.ref.$link}`,
      state.accountServer,
    ));
    assert.equal(blob.status, 200);
    assert.deepEqual(Buffer.from(await blob.arrayBuffer()), processedVideo(bytes));

    // The AppView shows it as a video once it has indexed the post.
    let embed;
    for (let i = 0; i < 40 && !embed; i++) {
      const res = await xrpc(state.appView, 'app.bsky.feed.getPosts', { params: { uris: made.json.uri } });
      embed = res.json?.posts?.[0]?.embed;
      if (!embed) await new Promise((resolve) => setTimeout(resolve, 250));
    }
    assert.equal(embed?.$type, 'app.bsky.embed.video#view');
    assert.equal(embed.cid, status.blob.ref.$link);
    assert.equal(embed.alt, alt);
  });
});
