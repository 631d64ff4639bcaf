// An account server in front of the local network's, for tests in which it
// must fail or that look at what the app asks: it forwards every request as
// it is, and notes it, until the test refuses some of them, takes it down
// (then connections are refused, as a stopped server's are) or freezes it
// (then connections open but nothing answers, as a hung server's do), and
// until it comes back. The app under test is pointed at `url`.
import http from 'node:http';

const MAX_BODY_BYTES = 10 * 1024 * 1024;

function sendRefusal(res, { status, error, message }) {
  const text = JSON.stringify({ error, message });
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// The bearer token of a request, or ''.
function bearerOf(req) {
  const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
  return match ? match[1] : '';
}

// The request's body as JSON, or null when it is something else.
function jsonOf(body) {
  try {
    return JSON.parse(body.toString('utf8'));
  } catch {
    return null;
  }
}

export async function startAccountServerFront(target) {
  const upstream = new URL(target);
  // Each: { matches({ method, nsid, json, bearer }), answer: { status, error, message } }.
  const refusals = [];
  // Every request seen, in order: { method, nsid, query (URLSearchParams),
  // bearer (its bearer token, or '') }.
  const requests = [];
  // Access tokens the app has used so far, and those answered as expired.
  const tokensSeen = new Set();
  const expiredTokens = new Set();
  // While frozen: the requests taken and not answered, each
  // { waiting() (its client has not hung up), forward() }.
  let frozen = null;

  function forward(req, res, body) {
    const outgoing = http.request(
      { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url,
        headers: { ...req.headers, host: upstream.host } },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      },
    );
    outgoing.on('error', (error) => {
      if (!res.headersSent) sendRefusal(res, { status: 502, error: 'UpstreamFailure', message: String(error) });
      else res.destroy();
    });
    outgoing.end(body);
  }

  // A client that hung up (or only closed its end, as an ending process's
  // socket does) no longer waits.
  function hold(req, res, body) {
    let waiting = true;
    const gone = () => { waiting = false; };
    res.once('close', gone);
    req.socket.once('end', gone);
    frozen.push({ waiting: () => waiting, forward: () => forward(req, res, body) });
  }

  const server = http.createServer((req, res) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size <= MAX_BODY_BYTES) chunks.push(chunk);
    });
    req.on('end', () => {
      if (size > MAX_BODY_BYTES) {
        sendRefusal(res, { status: 413, error: 'PayloadTooLarge', message: 'too large for the test front' });
        return;
      }
      const body = Buffer.concat(chunks);
      const address = new URL(req.url, 'http://front');
      const nsid = address.pathname.replace(/^\/xrpc\//, '');
      const token = bearerOf(req);
      requests.push({ method: req.method, nsid, query: address.searchParams, bearer: token });
      if (nsid !== 'com.atproto.server.refreshSession' && token) tokensSeen.add(token);
      if (expiredTokens.has(token)) {
        sendRefusal(res, { status: 400, error: 'ExpiredToken', message: 'Token has expired' });
        return;
      }
      const refusal = refusals.find((each) => each.matches({ method: req.method, nsid, json: jsonOf(body), bearer: token }));
      if (refusal) sendRefusal(res, refusal.answer);
      else if (frozen) hold(req, res, body);
      else forward(req, res, body);
    });
  });
  const listen = (port) => new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
  await listen(0);
  const { port } = server.address();

  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    // Answers the requests that `matches` picks with the XRPC error given.
    refuse(matches, { status = 500, error = 'InternalServerError', message = 'refused by the test' } = {}) {
      refusals.push({ matches, answer: { status, error, message } });
    },
    // From now on, every access token used so far is answered as the
    // account server answers an expired one; tokens the app gets later pass.
    expireTokens() {
      for (const token of tokensSeen) expiredTokens.add(token);
    },
    // Stops listening and drops every open connection.
    async down() {
      if (!server.listening) return;
      const closed = new Promise((resolve) => server.once('close', resolve));
      server.close();
      server.closeAllConnections();
      await closed;
    },
    // Listens again, on the same address, after down().
    async up() {
      if (!server.listening) await listen(port);
    },
    // Keeps taking requests but answers none of them until thaw().
    freeze() {
      frozen ??= [];
    },
    // How many requests wait for an answer while frozen.
    get held() {
      return (frozen ?? []).filter((each) => each.waiting()).length;
    },
    // Answers again: the held requests whose client still waits are
    // forwarded now; those it gave up on are dropped unseen by the server.
    thaw() {
      const held = frozen ?? [];
      frozen = null;
      for (const each of held) if (each.waiting()) each.forward();
    },
  };
}
