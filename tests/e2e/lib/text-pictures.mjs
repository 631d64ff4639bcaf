// Pictures with printed words, for the tests of reading text in pictures:
// drawn by ImageMagick with a font from Debian, published with a post of a
// test's own account; and a picture whose header declares more pixels than
// Lumo decodes, served from loopback.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { xrpc } from './accounts.mjs';
import { pngOfRows } from './png.mjs';

const FONT = 'DejaVu-Sans-Bold';

// A white PNG with each line of `lines` printed in black; an empty list
// gives a blank picture.
export function textPicture(lines, { width = 1000, height = 120 + 110 * lines.length } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'lumo-text-picture-'));
  try {
    const file = path.join(dir, 'picture.png');
    const drawn = lines.flatMap((line, i) => ['-annotate', `+40+${110 + 110 * i}`, line]);
    execFileSync('convert', ['-size', `${width}x${height}`, 'xc:white', '-font', FONT, '-pointsize', '64',
      '-fill', 'black', ...drawn, file]);
    return readFileSync(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A post of `user` with the pictures ({ png, alt }), once the AppView lists it.
export async function postPictures(network, user, text, pictures) {
  const images = [];
  for (const { png, alt } of pictures) {
    const { blob } = await fetch(new URL('/xrpc/com.atproto.repo.uploadBlob', network.accountServer), {
      method: 'POST', headers: { 'Content-Type': 'image/png', Authorization: `Bearer ${user.token}` }, body: png,
    }).then((response) => response.json());
    images.push({ image: blob, alt });
  }
  const post = await user.post(text, { embed: { $type: 'app.bsky.embed.images', images } });
  await user.waitForTimeline([post.uri]);
  return post;
}

// The full-size addresses of a post's pictures, as the AppView gives them.
export async function fullsizeAddresses(network, user, uri) {
  const { posts } = await xrpc(network.accountServer, 'app.bsky.feed.getPosts', { token: user.token, query: { uris: uri } });
  return posts[0].embed.images.map((image) => image.fullsize);
}

// A whole, valid one-bit grey PNG of width × height white pixels: small as a
// file, far too many pixels to decode.
export const hugePicture = (width = 10000, height = 6000) => pngOfRows(
  { width, height, bitDepth: 1, colourType: 0 }, Buffer.alloc(Math.ceil(width / 8), 0xff));

// Serves `png` on loopback at `url`; `delayMs` holds each answer back that
// long (a slow server). Stop it with close().
export async function servePicture(png, { delayMs = 0 } = {}) {
  const server = http.createServer((req, res) => {
    setTimeout(() => {
      res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': png.length });
      res.end(png);
    }, delayMs);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/picture.png`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}
