// An account server in front of the local network's, for tests in which it
// must fail or that look at what the app asks: it forwards every request as
// it is, and notes it, until the test refuses some of them or takes it down
// (then connections are refused, as a stopped server's are). The app under
// test is pointed at `url`.
import http from 'node:http';

const MAX_BODY_BYTES = 10 * 1024 * 1024;

function sendRefusal(res, { status, error, message }) {
  const text = JSON.stringify({ error, message });
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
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
  // Each: { matches({ method, nsid, json }), answer: { status, error, message } }.
  const refusals = [];
  // Every request seen, in order: { method, nsid, query (URLSearchParams) }.
  const requests = [];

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
      requests.push({ method: req.method, nsid, query: address.searchParams });
      const refusal = refusals.find((each) => each.matches({ method: req.method, nsid, json: jsonOf(body) }));
      if (refusal) sendRefusal(res, refusal.answer);
      else forward(req, res, body);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const closed = new Promise((resolve) => server.once('close', resolve));

  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    // Answers the requests that `matches` picks with the XRPC error given.
    refuse(matches, { status = 500, error = 'InternalServerError', message = 'refused by the test' } = {}) {
      refusals.push({ matches, answer: { status, error, message } });
    },
    // Stops listening and drops every open connection.
    down() {
      if (server.listening) server.close();
      server.closeAllConnections();
      return closed;
    },
  };
}
