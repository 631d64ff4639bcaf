// The composer in the real window: the counter and its warning, link cards
// from the local link pages, images and a video with their descriptions,
// chain posts, the refusals, and publishing read back from the network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, mkdtempSync, openSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { localNetwork } from './lib/fixtures.mjs';
import { pngOfRows } from './lib/png.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import { processedVideo } from '../net/lib/video_processing.mjs';
import {
  assertiveText, composeProblem, focused, inPage, politeText, recordSpeech, signedInApp, spoken, submitToProblem,
} from './lib/session.mjs';

const isOpen = "document.getElementById('compose-modal').open";
const byIdValue = (id) => `document.getElementById('${id}').value`;

// --- Files ----------------------------------------------------------------

// A small PNG of one colour.
const png = ([r, g, b], size = 16) => pngOfRows({ width: size, height: size, bitDepth: 8, colourType: 2 },
  Buffer.from(Array(size).fill([r, g, b]).flat()));

const fileDir = mkdtempSync(path.join(tmpdir(), 'lumo-composer-'));
process.on('exit', () => rmSync(fileDir, { recursive: true, force: true }));
const COLOURS = [[200, 30, 30], [30, 160, 40], [30, 60, 200], [220, 200, 30], [120, 40, 160]];
const images = COLOURS.map((colour, i) => {
  const file = path.join(fileDir, `imagem-${i + 1}.png`);
  writeFileSync(file, png(colour));
  return file;
});
// Not a playable video, but it starts like an MP4: the services only move its bytes.
const videoBytes = Buffer.from('\x00\x00\x00\x18ftypmp42 not really a video');
const video = path.join(fileDir, 'video.mp4');
writeFileSync(video, videoBytes);
const captionText = 'WEBVTT\n\n00:00.000 --> 00:02.000\nA short video.\n';
const caption = path.join(fileDir, 'legenda.vtt');
writeFileSync(caption, captionText);
const hugeCaption = path.join(fileDir, 'enorme.vtt');
writeFileSync(hugeCaption, `WEBVTT\n\n${'x'.repeat(20000)}`);

// Chooses files as the file chooser would: the new choice replaces the old.
async function chooseFiles(app, id, files) {
  await app.execute(`document.getElementById('${id}').value = '';`);
  await app.type(await app.find(`#${id}`), files.join('\n'));
}

// --- The page -------------------------------------------------------------


// Records the publishing calls; window.__answer(message) may answer one in
// place of the services (returns a promise), or return undefined to let it
// through.
function recordCalls(app) {
  return app.execute(`
    const handler = window.webkit.messageHandlers.lumo;
    const real = handler.postMessage.bind(handler);
    // Held, so that the handler's script object (which carries the
    // replaced method) is not collected and made anew.
    window.__handler = handler;
    window.__calls = [];
    window.__answer = () => undefined;
    handler.postMessage = (message) => {
      if (message.service === 'PostBuilderService') window.__calls.push([message.method, ...message.args]);
      return window.__answer(message) ?? real(message);
    };`);
}
const calls = (app) => app.execute("return window.__calls.filter(([method]) => method !== 'FetchLinkCard')");
// The addresses asked for link cards so far.
const cardFetches = (app) => app.execute("return window.__calls.filter(([method]) => method === 'FetchLinkCard').map(([, url]) => url)");

// Sets a text field's text at once, as if pasted, for texts too long to type.
function paste(app, selector, text) {
  return app.execute(`const field = document.querySelector(arguments[0]);
    field.value = arguments[1]; field.dispatchEvent(new Event('input', { bubbles: true }));`, selector, text);
}

// Submits with Ctrl+Enter from elsewhere in the dialog and expects a
// refusal, spoken and shown in the dialog.
async function refusedWith(app, message) {
  await app.execute("document.getElementById('btn-add-thread-post').focus()");
  assert.equal(await submitToProblem(app), message);
  assert.equal(await app.execute(`return ${assertiveText}`), message);
}

// Empties a post's text and submits: the web view's own check of required
// fields stops it before the page's, with nothing new shown and nothing sent.
async function stoppedAsRequired(app, id) {
  const shown = await app.execute(`return ${composeProblem}`);
  await paste(app, `#${id}`, '');
  await app.press('Ctrl+Enter');
  await sleep(300);
  assert.equal(await app.execute(`return ${composeProblem}`), shown);
  assert.equal(await app.execute('return document.getElementById(arguments[0]).validity.valueMissing', id), true);
  assert.deepEqual(await calls(app), []);
}

async function openComposer(app) {
  await app.execute('document.body.focus()');
  await app.press('n');
  await app.waitFor(isOpen);
}

const counter = (app, selector = '#char-counter') => app.execute(`const c = document.querySelector(arguments[0]);
  return [c.textContent, c.style.fontWeight, c.style.color];`, selector);

// Posts of an account, newest first, straight from its repository.
async function ownPosts(network, did) {
  const answer = await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
    { query: { repo: did, collection: 'app.bsky.feed.post', limit: '100' } });
  return answer.records;
}

// Every test signs in an account of its own, so that nothing it publishes,
// even by mistake, lands among the seeded posts.
async function signedInAs(t, prefix) {
  const user = await createAccount(localNetwork(), prefix);
  return signedInApp(t, { user });
}

async function publishedUser(prefix) {
  const network = localNetwork();
  const user = await createAccount(network, prefix);
  const own = await user.post(`Uma postagem de ${prefix}.`);
  await user.waitForTimeline([own.uri]);
  return { network, user, own };
}

// --- Tests ----------------------------------------------------------------

test('the counter counts UTF-16 code units, warns from five left on every change, and a long post is refused', async (t) => {
  const { app } = await signedInAs(t, 'counter');
  await recordCalls(app);
  await openComposer(app);
  assert.equal((await focused(app)).id, 'post-text');
  assert.deepEqual(await counter(app), ['300 caracteres restantes', 'normal', 'rgb(85, 85, 85)']);

  await paste(app, '#post-text', 'a'.repeat(294));
  assert.deepEqual(await counter(app), ['6 caracteres restantes', 'normal', 'rgb(85, 85, 85)']);
  await recordSpeech(app);
  const field = await app.find('#post-text');
  await app.type(field, 'b');
  assert.deepEqual((await counter(app)).slice(0, 2), ['5 caracteres restantes', 'bold']);
  assert.equal(await app.execute(`return ${assertiveText}`), 'Atenção: restam 5 caracteres');
  // An emoji takes two.
  await app.execute(`document.getElementById('post-text').setRangeText('😀', 295, 295, 'end');
    document.getElementById('post-text').dispatchEvent(new Event('input', { bubbles: true }));`);
  assert.equal((await counter(app))[0], '3 caracteres restantes');
  await app.type(field, 'cdef');
  assert.equal((await counter(app))[0], '-1 caracteres restantes');
  assert.deepEqual((await spoken(app)).filter((text) => text.startsWith('Atenção')), [
    'Atenção: restam 5 caracteres', 'Atenção: restam 3 caracteres', 'Atenção: restam 2 caracteres',
    'Atenção: restam 1 caracteres', 'Atenção: restam 0 caracteres', 'Atenção: restam -1 caracteres',
  ]);

  await refusedWith(app, 'O post excede o limite de 300 caracteres (possui 301 caracteres).');
  assert.equal((await focused(app)).id, 'post-text');
  assert.equal(await app.execute(`return ${isOpen}`), true);
  assert.deepEqual(await calls(app), []);

  await paste(app, '#post-text', 'a'.repeat(100));
  assert.deepEqual(await counter(app), ['200 caracteres restantes', 'normal', 'rgb(85, 85, 85)']);
  // Only spaces, and no media: refused as empty.
  await paste(app, '#post-text', '   ');
  await refusedWith(app, 'O post está vazio. Por favor, insira um texto.');
  await stoppedAsRequired(app, 'post-text');
  assert.equal(await app.execute(`return ${isOpen}`), true);
});

test('a link card after a pause, its picture brought as data; removed, not fetched again and published without a card; a card whose address left the text stays and is published as shown', async (t) => {
  const { network, user } = await publishedUser('cards');
  const { app } = await signedInApp(t, { user });
  const pages = network.linkPages;
  await recordCalls(app);
  await openComposer(app);
  await recordSpeech(app);
  await app.execute(`window.__box = [];
    const box = document.getElementById('compose-link-preview');
    new MutationObserver(() => window.__box.push(box.classList.contains('hidden') ? '' : box.textContent))
      .observe(box, { childList: true, subtree: true, attributes: true });`);
  const address = `${pages}/og-then-title`;
  // The full stop stays part of the address: the page answers 404 for it,
  // so there is no card, and the box is hidden again without a word.
  // The scheme in mixed case is an address all the same.
  const typed = `HtTp://${address.slice('http://'.length)}`;
  await app.type(await app.find('#post-text'), `Veja ${typed}.`);
  await app.waitFor(`window.__calls.some(([method, url]) => url === ${JSON.stringify(`${typed}.`)}) && window.__box.at(-1) === ''`,
    { what: 'the fetch of the address with its full stop' });
  assert.ok((await app.execute('return window.__box')).includes('Carregando cartão do link...'));
  assert.equal((await spoken(app)).some((text) => text.startsWith('Cartão do link')), false);

  // Without it (Backspace), the card of the page.
  await app.type(await app.find('#post-text'), '\uE003 agora');
  const card = () => app.execute(`const box = document.getElementById('compose-link-preview');
    return { hidden: box.classList.contains('hidden'),
      parts: [...box.children].map((c) => [c.tagName, c.className, c.textContent, c.getAttribute('alt'), c.getAttribute('src')]) };`);
  await app.waitFor(`${politeText} === 'Cartão do link carregado: Título do cartão'`);
  const shown = await card();
  // The picture comes from the native side as data: the web view itself
  // fetches nothing that a linked page names.
  const [picture] = shown.parts.splice(1, 1);
  assert.match(picture[4], /^data:image\/jpeg;base64,/);
  assert.deepEqual([...picture.slice(0, 4), shown.hidden], ['IMG', 'link-preview-thumb', '', 'Pré-visualização do link', false]);
  assert.deepEqual(shown.parts, [
    ['BUTTON', 'btn-remove-link-preview', 'Remover pré-visualização', null, null],
    ['STRONG', 'link-preview-title', 'Título do cartão', null, null],
    ['P', 'small link-preview-description', 'Descrição do cartão', null, null],
  ]);

  await app.click(await app.find('.btn-remove-link-preview'));
  assert.equal(await app.execute(`return ${politeText}`), 'Pré-visualização do link removida.');
  assert.deepEqual(await card(), { hidden: true, parts: [] });
  assert.equal((await focused(app)).id, 'post-text');
  // More typing with the same address in the text: not fetched again.
  const fetched = await cardFetches(app);
  await app.type(await app.find('#post-text'), ' mesmo');
  await sleep(1500);
  assert.deepEqual(await cardFetches(app), fetched);
  assert.deepEqual(await card(), { hidden: true, parts: [] });
  // Published without a card, though its address is in the text.
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`, { timeout: 30000 });
  assert.deepEqual((await calls(app)).map((call) => [call[0], call[8]]), [['CreatePost', null]]);
  const withoutCard = (await ownPosts(network, user.did)).find((each) => each.value.text.startsWith('Veja '));
  assert.match(withoutCard.value.text, /og-then-title agora mesmo$/);
  assert.equal(withoutCard.value.embed, undefined);
  await app.execute(`${assertiveText.replace('.textContent', '')}.textContent = ''`);

  // A card, then its address taken out of the text: it stays and goes out
  // with the post, as it was shown.
  await app.execute('window.__calls = [];');
  await openComposer(app);
  assert.deepEqual(await card(), { hidden: true, parts: [] });
  const second = `${pages}/title-then-og`;
  await app.type(await app.find('#post-text'), `Leia ${second}`);
  await app.waitFor(`${politeText} === 'Cartão do link carregado: Título do cartão'`);
  await paste(app, '#post-text', 'O endereço saiu do texto');
  await sleep(1000);
  assert.deepEqual((await card()).parts.map(([tag, , text]) => [tag, text]), [
    ['BUTTON', 'Remover pré-visualização'], ['STRONG', 'Título do cartão'], ['P', 'Descrição do cartão'],
  ]);
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`, { timeout: 30000 });
  assert.deepEqual((await calls(app)).map((call) => [call[0], call[1], call[8]]),
    [['CreatePost', 'O endereço saiu do texto',
      { uri: second, title: 'Título do cartão', description: 'Descrição do cartão', thumb: '' }]]);
  const post = (await ownPosts(network, user.did)).find((each) => each.value.text === 'O endereço saiu do texto');
  assert.equal(post.value.embed.$type, 'app.bsky.embed.external');
  assert.equal(post.value.embed.external.uri, second);
  assert.equal(post.value.embed.external.title, 'Título do cartão');
});

test('images: at most four, a description each, refused without one, published with them in order', async (t) => {
  const { network, user } = await publishedUser('images');
  const { app } = await signedInApp(t, { user });
  await openComposer(app);
  const altFields = () => app.execute(`return [...document.querySelectorAll('#image-alts-container .alt-text-input')]
    .map((input) => [input.labels[0]?.textContent, input.required, input === document.activeElement]);`);

  await chooseFiles(app, 'post-image', images);
  await app.waitFor(`${assertiveText} === 'Máximo de 4 imagens permitido.'`);
  assert.equal(await app.execute("return document.getElementById('post-image').files.length"), 0);
  assert.deepEqual(await altFields(), []);

  await chooseFiles(app, 'post-image', images.slice(0, 1));
  await app.waitFor(`${politeText} === '1 imagens selecionadas. Preencha os textos alternativos.'`);
  assert.deepEqual(await altFields(), [['Texto Alternativo Imagem 1:', true, true]]);

  // A video drops the images; images drop the video.
  await chooseFiles(app, 'post-video', [video]);
  await app.waitFor(`${politeText} === 'Vídeo selecionado. Preencha o texto alternativo.'`);
  assert.deepEqual(await altFields(), []);
  assert.equal(await app.execute("return document.getElementById('post-image').files.length"), 0);
  assert.equal((await focused(app)).id, 'video-alt');
  assert.equal(await app.execute("return document.getElementById('video-alt-container').classList.contains('hidden')"), false);

  await chooseFiles(app, 'post-image', images.slice(0, 2));
  await app.waitFor(`${politeText} === '2 imagens selecionadas. Preencha os textos alternativos.'`);
  assert.deepEqual(await altFields(), [['Texto Alternativo Imagem 1:', true, true], ['Texto Alternativo Imagem 2:', true, false]]);
  assert.equal(await app.execute("return document.getElementById('post-video').files.length"), 0);
  assert.equal(await app.execute("return document.getElementById('video-alt-container').classList.contains('hidden')"), true);

  // Text of spaces alone is enough beside images; a description of spaces is not.
  await paste(app, '#post-text', '   ');
  await app.type(await app.find('#alt-text-1'), 'Um quadrado vermelho');
  await app.type(await app.find('#alt-text-2'), '  ');
  await refusedWith(app, 'Texto alternativo ausente. Por favor, descreva todas as imagens antes de postar.');
  assert.equal((await focused(app)).id, 'alt-text-2');

  await app.type(await app.find('#alt-text-2'), ' Um quadrado verde ');
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`, { timeout: 30000 });
  const [post] = await ownPosts(network, user.did);
  assert.equal(post.value.text, '   ');
  assert.equal(post.value.embed.$type, 'app.bsky.embed.images');
  assert.deepEqual(post.value.embed.images.map((image) => image.alt), ['Um quadrado vermelho', 'Um quadrado verde']);

  // Opening again starts afresh.
  await openComposer(app);
  assert.deepEqual(await app.execute(`return [${byIdValue('post-text')}, document.getElementById('post-image').files.length,
    document.querySelectorAll('.alt-text-input').length, document.getElementById('post-form-title').textContent];`),
  ['', 0, 0, 'Criar Nova Publicação']);
});

test('a video: its description is required, and the post carries the video processed by the video service and its captions', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'video');
  const { app } = await signedInApp(t, { user });
  await recordCalls(app);
  await openComposer(app);
  await app.type(await app.find('#post-text'), 'Com vídeo');
  // Over the limit: refused before the page reads it (a sparse file).
  const huge = path.join(fileDir, 'grande.mp4');
  closeSync(openSync(huge, 'w'));
  truncateSync(huge, 100 * 1024 * 1024 + 1);
  await chooseFiles(app, 'post-video', [huge]);
  await app.waitFor(`${assertiveText} === 'O vídeo passa de 100 MiB. Escolha um arquivo menor.'`);
  assert.equal(await app.execute("return document.getElementById('post-video').files.length"), 0);
  assert.equal(await app.execute("return document.getElementById('video-alt-container').classList.contains('hidden')"), true);
  await chooseFiles(app, 'post-video', [video]);
  await app.waitFor(`${politeText} === 'Vídeo selecionado. Preencha o texto alternativo.'`);
  await refusedWith(app, 'Texto alternativo do vídeo ausente.');
  assert.equal((await focused(app)).id, 'video-alt');
  assert.deepEqual(await calls(app), []);

  await app.type(await app.find('#video-alt'), ' Um vídeo curto ');
  // The captions' field makes the dialog scroll: its choices further down come into view first.
  await app.execute("document.getElementById('post-threadgate').scrollIntoView()");
  await app.click(await app.find('#post-language option[value="en"]'));
  await app.click(await app.find('#post-threadgate option[value="mentioned"]'));
  // Captions: one too large is refused before it is read; one chosen takes
  // the post's language, which the user may change.
  await chooseFiles(app, 'post-captions', [hugeCaption]);
  await app.waitFor(`${assertiveText} === 'A legenda 1 passa de 20000 bytes. Escolha um arquivo menor.'`);
  assert.equal(await app.execute("return document.querySelectorAll('.caption-lang').length"), 0);
  await chooseFiles(app, 'post-captions', [caption]);
  await app.waitFor(`${politeText} === '1 legenda selecionada. Escolha o idioma.'`);
  assert.deepEqual(await app.execute(`return [document.activeElement.id, document.activeElement.value,
    document.querySelector('label[for="caption-lang-1"]').textContent]`),
  ['caption-lang-1', 'en', 'Idioma da legenda 1 (legenda.vtt):']);
  await app.execute("const select = document.getElementById('caption-lang-1'); select.value = 'pt'; select.dispatchEvent(new Event('change'));");
  await app.press('Ctrl+Enter');
  // The service's job ends at its second check, three seconds apart.
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`, { timeout: 60000 });
  const [[method, text, replyUri, replyCid, imagePaths, altTexts, videoPath, videoAlt, linkUrl, lang, gate, captions],
    ...more] = await calls(app);
  assert.deepEqual(more, []);
  assert.deepEqual([method, text, replyUri, replyCid, imagePaths, altTexts, videoAlt, linkUrl, lang, gate],
    ['CreatePost', 'Com vídeo', '', '', [], [], 'Um vídeo curto', '', 'en', 'mentioned']);
  assert.deepEqual(captions.map((each) => each.lang), ['pt']);
  assert.equal(Buffer.from(captions[0].source.split(',')[1], 'base64').toString(), captionText);
  assert.match(videoPath, /^data:video\/mp4;base64,/);
  assert.deepEqual(Buffer.from(videoPath.split(',')[1], 'base64'), videoBytes);
  assert.deepEqual(await app.execute("return [localStorage.getItem('postLanguage'), localStorage.getItem('postThreadgate')]"),
    ['en', 'mentioned']);

  const [post] = await ownPosts(network, user.did);
  assert.equal(post.value.embed.$type, 'app.bsky.embed.video');
  assert.equal(post.value.embed.alt, 'Um vídeo curto');
  const blob = await fetch(new URL(`/xrpc/com.atproto.sync.getBlob?did=${encodeURIComponent(user.did)}`
    + `&cid=${post.value.embed.video.ref.$link}`, network.accountServer));
  assert.equal(blob.status, 200);
  assert.deepEqual(Buffer.from(await blob.arrayBuffer()), processedVideo(videoBytes));
  assert.deepEqual(post.value.embed.captions.map((each) => [each.lang, each.file.mimeType]), [['pt', 'text/vtt']]);

  // The post, listed again once the AppView has it, says its captions' language.
  const saysCaptions = `[...document.querySelectorAll('#feed-items > .post-item')]
    .some((item) => (item.getAttribute('aria-label') ?? '').includes('Um vídeo curto; legendas em português]'))`;
  for (let attempt = 1; !(await app.execute(`return ${saysCaptions}`)); attempt += 1) {
    assert.ok(attempt <= 10, `the published post is listed with its captions said: ${JSON.stringify(await app.execute(
      "return [...document.querySelectorAll('#feed-items > .post-item')].map((item) => item.getAttribute('aria-label'))"))}`);
    await app.press('F5');
    await sleep(1000);
  }
});

test('chain posts keep their numbers, warn by number and are refused by position', async (t) => {
  const { app } = await signedInAs(t, 'numbers');
  await recordCalls(app);
  await openComposer(app);
  await recordSpeech(app);
  const add = async (number) => {
    await app.click(await app.find('#btn-add-thread-post'));
    assert.equal(await app.execute(`return ${politeText}`), `Post ${number} adicionado a thread.`);
    assert.equal((await focused(app)).id, `thread-text-${number}`);
  };
  await add(2);
  await add(3);
  const blocks = () => app.execute(`return [...document.querySelectorAll('#thread-additional-posts .thread-post-block')]
    .map((block) => [...block.children].map((c) => c.className || c.tagName).join(' ') + ' | ' + block.querySelector('label').textContent);`);
  assert.deepEqual(await blocks(), [
    'LABEL thread-text-input char-counter compose-link-preview hidden btn-remove-thread-post | Post 2:',
    'LABEL thread-text-input char-counter compose-link-preview hidden btn-remove-thread-post | Post 3:',
  ]);

  await paste(app, '#thread-text-2', 'b'.repeat(294));
  await app.type(await app.find('#thread-text-2'), 'b');
  assert.equal(await app.execute(`return ${assertiveText}`), 'Atenção: restam 5 caracteres no post 2');
  assert.deepEqual(await counter(app, '#thread-text-2 ~ .char-counter'), ['5 caracteres restantes', 'bold', 'rgb(211, 47, 47)']);
  assert.equal((await counter(app))[0], '300 caracteres restantes');

  // Post 2 removed: the next one is 4, and the focus goes to the post before.
  await app.click(await app.find('#thread-text-2 ~ .btn-remove-thread-post'));
  assert.equal((await focused(app)).id, 'post-text');
  await add(4);
  assert.deepEqual((await blocks()).map((block) => block.split(' | ')[1]), ['Post 3:', 'Post 4:']);

  await app.type(await app.find('#post-text'), 'Primeiro');
  await app.type(await app.find('#thread-text-3'), 'Segundo');
  await app.type(await app.find('#thread-text-4'), '   ');
  await refusedWith(app, 'O post 3 da thread está vazio. Por favor, insira um texto.');
  assert.equal((await focused(app)).id, 'thread-text-4');
  await paste(app, '#thread-text-4', 'x'.repeat(301));
  await refusedWith(app, 'O post 3 da thread excede o limite de 300 caracteres (possui 301 caracteres).');
  await stoppedAsRequired(app, 'thread-text-3');

  // With something written, Cancel asks about a draft first.
  await app.click(await app.find('#btn-close-modal'));
  await app.waitFor("document.getElementById('dialog-discard-draft')");
  await app.click(await app.find('#dialog-discard-draft'));
  await app.waitFor(`!${isOpen}`);
  await openComposer(app);
  assert.equal(await app.execute("return document.querySelectorAll('#thread-additional-posts > *').length"), 0);
  await add(2);
});

test('a post with language and reply gate is published, the tab reloads, and the choices are remembered', async (t) => {
  const { network, user } = await publishedUser('gate');
  const { app } = await signedInApp(t, { user });
  await openComposer(app);
  await app.type(await app.find('#post-text'), 'Só eu respondo');
  await app.click(await app.find('#post-language option[value="pt"]'));
  await app.click(await app.find('#post-threadgate option[value="nobody"]'));
  await recordSpeech(app);
  await app.execute("window.__firstItem = document.querySelector('#feed-items > .post-item');");
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`, { timeout: 30000 });
  assert.equal(await app.execute(`return ${isOpen}`), false);
  const [post] = await ownPosts(network, user.did);
  assert.equal(post.value.text, 'Só eu respondo');
  assert.deepEqual(post.value.langs, ['pt']);
  const gate = await xrpc(network.accountServer, 'com.atproto.repo.getRecord',
    { query: { repo: user.did, collection: 'app.bsky.feed.threadgate', rkey: post.uri.split('/').pop() } });
  assert.equal(gate.value.post, post.uri);
  assert.deepEqual(gate.value.allow, []);

  // The tab reloads: new items in place of the old.
  await app.waitFor(`window.__spoken.includes('Recarregando aba Timeline...') && ${politeText}.startsWith('Feed carregado com ')
    && window.__firstItem !== document.querySelector('#feed-items > .post-item')`);
  assert.deepEqual((await spoken(app)).slice(0, 3), ['Publicando post...', 'Publicado com sucesso.', 'Recarregando aba Timeline...']);

  await openComposer(app);
  assert.deepEqual(await app.execute(`return [${byIdValue('post-language')}, ${byIdValue('post-threadgate')}]`), ['pt', 'nobody']);
});

test('a reply gate the account server refuses: the post is published once and the user hears the gate was not applied', async (t) => {
  const { network, user } = await publishedUser('semgate');
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  front.refuse(({ nsid, json }) => nsid === 'com.atproto.repo.putRecord' && json?.collection === 'app.bsky.feed.threadgate',
    { status: 500, error: 'InternalServerError', message: 'gate recusado' });
  const { app } = await signedInApp(t, { user, env: { LUMO_ACCOUNT_SERVER: front.url } });
  await openComposer(app);
  await app.type(await app.find('#post-text'), 'Ninguém responde?');
  await app.click(await app.find('#post-threadgate option[value="nobody"]'));
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso. Mas a restrição de respostas não foi aplicada: O servidor falhou. Tente de novo mais tarde.'`,
    { timeout: 30000, what: 'the outcome with the missing gate' });
  assert.equal(await app.execute(`return ${isOpen}`), false);

  const published = (await ownPosts(network, user.did)).filter((post) => post.value.text === 'Ninguém responde?');
  assert.equal(published.length, 1);
  await assert.rejects(xrpc(network.accountServer, 'com.atproto.repo.getRecord',
    { query: { repo: user.did, collection: 'app.bsky.feed.threadgate', rkey: published[0].uri.split('/').pop() } }),
  /RecordNotFound|Could not locate record/);
});

// The thread under `uri` as nested texts, once the AppView lists `count` replies in a line.
async function threadLine(network, user, uri, count) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const { thread } = await xrpc(network.accountServer, 'app.bsky.feed.getPostThread',
      { token: user.token, query: { uri, depth: '10' } });
    const line = [];
    for (let node = thread.replies?.[0]; node; node = node.replies?.[0]) line.push(node.post);
    if (line.length >= count || Date.now() > deadline) return line;
    await sleep(300);
  }
}

test('a reply chain of three: each post answers the one before, only the first carries the choices', async (t) => {
  const { network, user, own } = await publishedUser('chain');
  const { app } = await signedInApp(t, { user });
  assert.equal((await focused(app)).uri, own.uri);
  await recordSpeech(app);
  await app.press('r');
  await app.waitFor(isOpen);
  assert.equal(await app.execute("return document.getElementById('post-form-title').textContent"), `Respondendo a @${user.handle}`);
  assert.deepEqual(await inPage(app, 'return state.composeTarget;'), { uri: own.uri, cid: own.cid, authorHandle: user.handle, quotesDisabled: false });
  await app.type(await app.find('#post-text'), 'Resposta um');
  await app.click(await app.find('#post-language option[value="es"]'));
  await app.click(await app.find('#post-threadgate option[value="following"]'));
  await app.click(await app.find('#btn-add-thread-post'));
  await app.type(await app.find('#thread-text-2'), 'Resposta dois');
  await app.click(await app.find('#btn-add-thread-post'));
  await app.type(await app.find('#thread-text-3'), 'Resposta três');
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Thread publicada com sucesso.'`, { timeout: 60000 });
  assert.deepEqual((await spoken(app)).filter((text) => /^(Publicando|Enviado|Thread)/.test(text)), [
    'Publicando 3 posts...', 'Enviado 1 de 3...', 'Enviado 2 de 3...', 'Enviado 3 de 3...', 'Thread publicada com sucesso.',
  ]);

  // Each post answers the one published just before it.
  const [third, second, first] = await ownPosts(network, user.did);
  assert.deepEqual([first, second, third].map((post) => post.value.text), ['Resposta um', 'Resposta dois', 'Resposta três']);
  assert.deepEqual([first, second, third].map((post) => post.value.reply.parent.uri), [own.uri, first.uri, second.uri]);
  assert.equal(first.value.reply.root.uri, own.uri);
  assert.deepEqual([first, second, third].map((post) => post.value.langs ?? null), [['es'], null, null]);
  const gates = await Promise.all([first, second, third].map((post) => xrpc(network.accountServer, 'com.atproto.repo.getRecord',
    { query: { repo: user.did, collection: 'app.bsky.feed.threadgate', rkey: post.uri.split('/').pop() } })
    .then((gate) => gate.value.allow.map((rule) => rule.$type), () => null)));
  assert.deepEqual(gates, [['app.bsky.feed.threadgate#followingRule'], null, null]);

  // The later posts name the thread's root too (their parents were read
  // before the AppView listed them), and the AppView lists the whole chain
  // under the post replied to.
  for (const post of [second, third]) assert.equal(post.value.reply.root.uri, own.uri);
  const line = await threadLine(network, user, own.uri, 3);
  assert.deepEqual(line.map((post) => post.record.text), ['Resposta um', 'Resposta dois', 'Resposta três']);
});

test('a quote with a chain post: the quote first, then a reply to it', async (t) => {
  const { network, user, own } = await publishedUser('quote');
  const { app } = await signedInApp(t, { user });
  await app.press('q');
  await app.waitFor(isOpen);
  assert.equal(await app.execute("return document.getElementById('post-form-title').textContent"), `Citando publicação de @${user.handle}`);
  assert.equal(await inPage(app, 'return state.composeMode;'), 'quote');
  await app.type(await app.find('#post-text'), 'Citando isto');
  await app.click(await app.find('#btn-add-thread-post'));
  await app.type(await app.find('#thread-text-2'), `E mais ${network.linkPages}/og-then-title`);
  await app.waitFor(`${politeText} === 'Cartão do link carregado: Título do cartão'`);
  assert.equal(await app.execute("return document.querySelector('#thread-text-2 ~ .compose-link-preview').classList.contains('hidden')"), false);
  assert.equal(await app.execute("return document.getElementById('compose-link-preview').classList.contains('hidden')"), true);
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Thread publicada com sucesso.'`, { timeout: 60000 });

  const [second, first] = await ownPosts(network, user.did);
  assert.equal(first.value.text, 'Citando isto');
  assert.equal(first.value.embed.$type, 'app.bsky.embed.record');
  assert.equal(first.value.embed.record.uri, own.uri);
  assert.equal(first.value.reply, undefined);
  assert.equal(second.value.reply.parent.uri, first.uri);
  assert.equal(second.value.reply.root.uri, first.uri);
  assert.equal(second.value.embed.external.uri, `${network.linkPages}/og-then-title`);
});

test('a failure on the second post keeps the first published and the dialog open; submitting again sends the chain again', async (t) => {
  const { network, user } = await publishedUser('failure');
  const { app } = await signedInApp(t, { user });
  await recordCalls(app);
  await app.execute(`window.__answer = (message) => message.method === 'CreatePost' && message.args[0] === 'Segundo'
    && !window.__failed ? (window.__failed = true, Promise.reject(new Error(JSON.stringify({ kind: 'protocol', status: 500, name: 'InternalServerError',
      message: 'falhou', text: 'XRPC ERROR 500: InternalServerError: falhou' })))) : undefined;`);
  await openComposer(app);
  await app.type(await app.find('#post-text'), 'Primeiro');
  await app.click(await app.find('#btn-add-thread-post'));
  await app.type(await app.find('#thread-text-2'), 'Segundo');
  assert.equal(await submitToProblem(app), 'Erro ao publicar: O servidor falhou. Tente de novo mais tarde.');
  assert.equal(await app.execute(`return ${assertiveText}`), 'Erro ao publicar: O servidor falhou. Tente de novo mais tarde.');
  assert.deepEqual(await app.execute(`return [document.getElementById('compose-modal').open, ${byIdValue('post-text')},
    ${byIdValue('thread-text-2')}, document.getElementById('btn-submit-post').disabled,
    document.getElementById('btn-add-thread-post').disabled];`), [true, 'Primeiro', 'Segundo', false, false]);
  assert.deepEqual((await ownPosts(network, user.did)).map((record) => record.value.text).slice(0, 1), ['Primeiro']);

  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Thread publicada com sucesso.'`, { timeout: 60000 });
  const texts = (await ownPosts(network, user.did)).map((record) => record.value.text);
  assert.deepEqual(texts.slice(0, 3), ['Segundo', 'Primeiro', 'Primeiro']);
  const sent = await calls(app);
  assert.deepEqual(sent.map(([method, text]) => [method, text]),
    [['CreatePost', 'Primeiro'], ['CreatePost', 'Segundo'], ['CreatePost', 'Primeiro'], ['CreatePost', 'Segundo']]);
});
