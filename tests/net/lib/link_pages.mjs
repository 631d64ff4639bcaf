// Web pages for the link-card tests, served on the loopback address by the
// network process: Open Graph tags in various arrangements, failures (404,
// a redirect, a page that never answers, a body beyond the client's cap) and
// the pictures the pages name, in formats the client re-encodes (PNG) and in
// formats it sends as they are (WebP, GIF, AVIF).
import http from 'node:http';
import sharp from 'sharp';

// Larger than the client's cap on a page's body (10 MiB).
const HUGE_BYTES = 12 * 1024 * 1024;

const page = (head, body = '') =>
  `<!DOCTYPE html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
const og = (key, content) => `<meta property="og:${key}" content="${content}">`;

async function pictures() {
  const width = 640;
  const height = 400;
  const raw = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      raw.set([(x * 255) / width, (y * 255) / height, 128], (y * width + x) * 3);
    }
  }
  const drawn = () => sharp(raw, { raw: { width, height, channels: 3 } });
  return {
    png: await drawn().png().toBuffer(),
    webp: await drawn().webp().toBuffer(),
    gif: await drawn().gif().toBuffer(),
    avif: await drawn().avif().toBuffer(),
    // Served as PNG, but text: never a thumbnail.
    broken: Buffer.alloc(2048, 'not a picture '),
    bigBroken: Buffer.alloc(1_000_000, 'not a picture '),
  };
}

function routes(base, host, images) {
  const html = (text) => ({ type: 'text/html; charset=utf-8', body: text });
  const picture = (type, data) => ({ type, body: data });
  const png = (data) => picture('image/png', data);
  const full = page(
    og('title', 'Título do cartão') + og('description', 'Descrição do cartão') + og('image', `${base}/p.png`) +
      '<title>Título da página</title>',
  );
  return {
    '/og-then-title': html(full),
    '/title-then-og': html(
      page('<title>Título da página</title>' + og('title', 'Título do cartão') + og('description', 'Descrição do cartão')),
    ),
    '/two-images': html(page(og('image', `${base}/first.png`) + og('image', `${base}/p.png`))),
    '/relative-path': html(page(og('image', '/p.png'))),
    '/relative-host': html(page(og('image', `//${host}/p.png`))),
    '/empty-title': html(page('<title></title>', '<p>Sem título.</p>')),
    '/no-tags': html(page('', '<p>Nada aqui.</p>')),
    '/broken-picture': html(page(og('title', 'Figura ilegível') + og('image', '/broken.png'))),
    '/big-broken-picture': html(page(og('title', 'Figura grande e ilegível') + og('image', '/big-broken.png'))),
    '/missing-picture': html(page(og('title', 'Figura ausente') + og('image', '/nothing.png'))),
    '/page-as-picture': html(page(og('title', 'Figura que é uma página') + og('image', '/no-tags'))),
    '/webp-picture': html(page(og('title', 'Figura WebP') + og('image', '/p.webp'))),
    '/gif-picture': html(page(og('title', 'Figura GIF') + og('image', '/p.gif'))),
    '/avif-picture': html(page(og('title', 'Figura AVIF') + og('image', '/p.avif'))),
    '/p.png': png(images.png),
    '/first.png': png(images.png),
    '/broken.png': png(images.broken),
    '/big-broken.png': png(images.bigBroken),
    '/p.webp': picture('image/webp', images.webp),
    '/p.gif': picture('image/gif', images.gif),
    '/p.avif': picture('image/avif', images.avif),
  };
}

// Streams more than the cap, without announcing a length.
function sendHuge(res) {
  res.writeHead(200, { 'Content-Type': 'text/html' });
  res.write(page(og('title', 'Grande demais')));
  const chunk = Buffer.alloc(64 * 1024, '<p>filler</p>');
  let sent = 0;
  const more = () => {
    while (sent < HUGE_BYTES) {
      sent += chunk.length;
      if (!res.write(chunk)) return void res.once('drain', more);
    }
    res.end();
  };
  res.on('error', () => {});
  more();
}

export async function startLinkPages(host) {
  const images = await pictures();
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, host, resolve));
  const address = `${host}:${server.address().port}`;
  const base = `http://${address}`;
  const table = routes(base, address, images);

  server.on('request', (req, res) => {
    const path = new URL(req.url, base).pathname;
    if (path === '/silent') return; // never answers
    if (path === '/huge') return sendHuge(res);
    if (path === '/redirect') {
      res.writeHead(302, { Location: '/og-then-title' });
      return void res.end();
    }
    const found = table[path];
    if (!found) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return void res.end('not found');
    }
    res.writeHead(200, { 'Content-Type': found.type, 'Content-Length': Buffer.byteLength(found.body) });
    res.end(found.body);
  });

  return {
    url: base,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
