// The text in a post's pictures, read on this machine and said picture by
// picture when I is pressed on the post: Portuguese and English words made
// by the test, a picture without text, a picture too large to decode, and a
// slow one stopped with Esc. D beside it says every description.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { assertiveText, focused, recordSpeech, signedInApp, spoken } from './lib/session.mjs';
import { createAccount } from './lib/accounts.mjs';
import { localNetwork } from './lib/fixtures.mjs';
import { hugePicture, postPictures, servePicture, textPicture } from './lib/text-pictures.mjs';

// OCR may put a line break where the picture has one: compare words.
const words = (text) => text.toLowerCase().split(/\s+/).filter(Boolean);

async function focusPost(app, uri) {
  await app.waitFor(`[...document.querySelectorAll('#feed-items > .post-item')].some((item) => item.getAttribute('data-uri') === ${JSON.stringify(uri)})`);
  await app.execute(`[...document.querySelectorAll('#feed-items > .post-item')]
    .find((item) => item.getAttribute('data-uri') === arguments[0]).focus();`, uri);
  assert.equal((await focused(app)).uri, uri);
}

// Every picture address the page asks to read is sent to `url` instead: what
// a hostile AppView could name.
const readFrom = (app, url) => app.execute(`
  const handler = window.webkit.messageHandlers.lumo;
  const real = handler.postMessage.bind(handler);
  window.__handler = handler;
  handler.postMessage = (message) => real(message.service === 'ImageTextService' && message.method === 'ReadText'
    ? { ...message, args: [arguments[0]] } : message);`, url);

test('I says the text of each picture, that a picture has none, and why one cannot be read', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'ocr');
  const signs = await postPictures(network, user, 'Duas placas.', [
    { png: textPicture(['Promoção de verão', 'Ação rápida']), alt: 'Uma placa' },
    { png: textPicture(['Open every day']), alt: '' },
  ]);
  const blank = await postPictures(network, user, 'Uma parede branca.', [{ png: textPicture([]), alt: 'Branco' }]);
  const plain = await user.post('Sem fotos.');
  await user.waitForTimeline([plain.uri]);
  const { app } = await signedInApp(t, { user });
  await recordSpeech(app);

  await focusPost(app, signs.uri);
  // D: every description in full, one after another.
  await app.press('d');
  await app.waitFor("window.__spoken.includes('Imagem 2 de 2: sem descrição.')");
  assert.deepEqual((await spoken(app)).slice(-2), ['Imagem 1 de 2: Uma placa.', 'Imagem 2 de 2: sem descrição.']);

  await app.press('i');
  const both = await app.waitFor("window.__spoken.filter((line) => line.startsWith('Texto na imagem ')).length === 2 && window.__spoken",
    { timeout: 90000, what: 'the text of both pictures' });
  const [first, second] = both.filter((line) => line.startsWith('Texto na imagem '));
  assert.ok(first.startsWith('Texto na imagem 1 de 2: '), first);
  for (const word of ['promoção', 'de', 'verão', 'ação', 'rápida']) assert.ok(words(first).includes(word), `${word} in ${first}`);
  assert.ok(second.startsWith('Texto na imagem 2 de 2: '), second);
  for (const word of ['open', 'every', 'day']) assert.ok(words(second).includes(word), `${word} in ${second}`);

  await focusPost(app, blank.uri);
  await app.press('i');
  await app.waitFor("window.__spoken.includes('Nenhum texto encontrado na imagem 1.')", { timeout: 60000 });

  // A picture whose header declares 60 million pixels is refused before it is decoded.
  const huge = await servePicture(hugePicture());
  t.after(() => huge.close());
  await readFrom(app, huge.url);
  await app.press('i');
  await app.waitFor(`${assertiveText} === 'Não foi possível ler o texto da imagem 1: a imagem é grande demais para ser lida.'`,
    { timeout: 30000 });

  // A post without pictures has nothing to read.
  await focusPost(app, plain.uri);
  await app.press('i');
  await app.waitFor("window.__spoken.at(-1) === 'Este post não tem imagens.'");
});

test('a slow reading is said to be under way, and Esc stops it with nothing said after', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'ocresc');
  const post = await postPictures(network, user, 'Uma placa lenta.', [{ png: textPicture(['Devagar']), alt: '' }]);
  const slow = await servePicture(textPicture(['Devagar se vai longe']), { delayMs: 4000 });
  t.after(() => slow.close());
  const { app } = await signedInApp(t, { user });
  await recordSpeech(app);
  await focusPost(app, post.uri);
  await readFrom(app, slow.url);

  await app.press('i');
  await app.waitFor("window.__spoken.includes('Lendo o texto da imagem...')", { timeout: 5000 });
  await app.press('Esc');
  await app.waitFor("window.__spoken.includes('Leitura do texto das imagens interrompida.')", { timeout: 5000 });
  const stoppedAt = (await spoken(app)).length;
  // Past the slow server's answer: the stopped reading says nothing more.
  await sleep(6000);
  assert.deepEqual((await spoken(app)).slice(stoppedAt), []);
  assert.equal((await focused(app)).uri, post.uri);
});
