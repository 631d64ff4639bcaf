// Drafts in the real window against the local network: Esc in a composer
// with something written asks "Salvar como rascunho?"; a saved draft is on
// the network with every field (its pictures kept on this computer), is
// listed by Shift+N, opens again in the composer with everything, and is
// gone once published; a reply and a quote keep the post they answer or
// quote; X deletes one after a confirmation; a draft made in another session
// of the account is listed and opened too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { localNetwork } from './lib/fixtures.mjs';
import { pngOfRows } from './lib/png.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { until } from './lib/poll.mjs';
import {
  assertiveText, composeProblem, focused, inPage, politeText, signedInApp,
} from './lib/session.mjs';

const isOpen = (id) => `document.getElementById('${id}')?.open === true`;
const COMPOSER = isOpen('compose-modal');
const DRAFTS = isOpen('drafts-modal');
// The question or confirmation on show: its title and text, and the focused button.
const asked = `(() => { const dialog = document.querySelector('dialog.custom-dialog[open]');
  return dialog ? [dialog.querySelector('h3').textContent, dialog.querySelector('#dialog-desc').textContent,
    document.activeElement?.id] : null; })()`;

const fileDir = mkdtempSync(path.join(tmpdir(), 'lumo-drafts-'));
process.on('exit', () => rmSync(fileDir, { recursive: true, force: true }));
const png = ([r, g, b]) => pngOfRows({ width: 8, height: 8, bitDepth: 8, colourType: 2 },
  Buffer.from(Array(8).fill([r, g, b]).flat()));
const pictures = [[200, 30, 30], [30, 160, 40]].map((colour, i) => {
  const file = path.join(fileDir, `quadro-${i + 1}.png`);
  writeFileSync(file, png(colour));
  return file;
});
const video = path.join(fileDir, 'video.mp4');
writeFileSync(video, Buffer.from('\x00\x00\x00\x18ftypmp42 not really a video'));
const caption = path.join(fileDir, 'legenda.vtt');
writeFileSync(caption, 'WEBVTT\n\n00:00.000 --> 00:02.000\nUm vídeo curto.\n');

async function chooseFiles(app, id, files) {
  await app.execute(`document.getElementById('${id}').value = '';`);
  await app.type(await app.find(`#${id}`), files.join('\n'));
}

function paste(app, selector, text) {
  return app.execute(`const field = document.querySelector(arguments[0]);
    field.value = arguments[1]; field.dispatchEvent(new Event('input', { bubbles: true }));`, selector, text);
}

// The account's drafts as the network gives them to another session of it.
async function networkDrafts(network, user) {
  return (await xrpc(network.accountServer, 'app.bsky.draft.getDrafts', { token: user.token })).drafts;
}

// The drafts once the network lists `count` of them.
async function draftsOnceListed(network, user, count) {
  return until(() => networkDrafts(network, user), (drafts) => drafts.length === count, `${count} drafts listed`);
}

// What the app keeps on this computer for a draft, as its own service reads it.
const keptMedia = (app, id) => inPage(app, "return call('DraftService', 'GetDraftMedia', args[0]);", id);
const bytesOf = (dataUrl) => Buffer.from(dataUrl.split(',')[1], 'base64');

async function openComposer(app) {
  await app.execute('document.body.focus()');
  await app.press('n');
  await app.waitFor(COMPOSER);
}

// Shift+N, once the list has loaded: its items' labels and texts.
async function openDraftsList(app) {
  // What an earlier list said is no sign of this one.
  await app.execute(`document.body.focus(); ${assertiveText.replace('.textContent', '')}.textContent = '';`);
  await app.press('Shift+N');
  await app.waitFor(`${DRAFTS} && ${assertiveText}.startsWith('Rascunhos: ')`, { what: 'the list of drafts' });
  return app.execute(`return [...document.querySelectorAll('#drafts-list [role="menuitem"]')]
    .map((item) => ({ label: item.getAttribute('aria-label'), text: item.textContent, html: item.innerHTML }));`);
}

// The composer's fields, as the user finds them.
const composerFields = (app) => app.execute(`const value = (id) => document.getElementById(id).value;
  return {
    title: document.getElementById('post-form-title').textContent,
    texts: [value('post-text'), ...[...document.querySelectorAll('.thread-text-input')].map((area) => area.value)],
    lang: value('post-language'), gate: value('post-threadgate'),
    quotes: document.getElementById('post-allow-quotes').checked,
    alts: [...document.querySelectorAll('#image-alts-container .alt-text-input')].map((input) => input.value),
    videoShown: !document.getElementById('video-alt-container').classList.contains('hidden'),
    videoAlt: value('video-alt'),
    captionLangs: [...document.querySelectorAll('.caption-lang')].map((select) => select.value),
    focused: document.activeElement.id,
  };`);

test('Esc with text asks to save; the draft keeps every field on the network and its pictures here, reopens whole from Shift+N, and publishing deletes it', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'rascunho');
  const { app } = await signedInApp(t, { user });
  await openComposer(app);
  await app.type(await app.find('#post-text'), 'Primeiro post do rascunho com várias palavras para ouvir');
  await app.click(await app.find('#btn-add-thread-post'));
  await app.type(await app.find('#thread-text-2'), 'Segundo post');
  await chooseFiles(app, 'post-image', pictures);
  await app.waitFor(`${politeText} === '2 imagens selecionadas. Preencha os textos alternativos.'`);
  await app.type(await app.find('#alt-text-1'), 'Um quadrado vermelho');
  await app.type(await app.find('#alt-text-2'), 'Um quadrado verde');
  await app.execute("document.getElementById('post-threadgate').scrollIntoView()");
  await app.click(await app.find('#post-language option[value="en"]'));
  await app.click(await app.find('#post-threadgate option[value="mentioned"]'));
  await app.click(await app.find('#post-allow-quotes'));

  await app.execute("document.getElementById('post-text').focus()");
  await app.press('Esc');
  assert.deepEqual(await app.waitFor(asked), ['Rascunho', 'Salvar como rascunho?', 'dialog-save-draft']);
  assert.equal(await app.execute(`return ${politeText}`),
    'Rascunho: Salvar como rascunho? Enter salva, Esc volta ao texto, Tab leva a Descartar.');
  assert.equal(await app.execute(`return ${COMPOSER}`), true);
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Rascunho salvo.'`, { timeout: 30000 });
  assert.equal(await app.execute(`return ${COMPOSER}`), false);

  // On the network: the texts, the language, who may reply, the pictures'
  // references and descriptions, and this computer's name.
  const [saved] = await draftsOnceListed(network, user, 1);
  assert.deepEqual(saved.draft.posts.map((post) => post.text), ['Primeiro post do rascunho com várias palavras para ouvir', 'Segundo post']);
  assert.deepEqual(saved.draft.langs, ['en']);
  assert.deepEqual(saved.draft.threadgateAllow, [{ $type: 'app.bsky.feed.threadgate#mentionRule' }]);
  assert.deepEqual(saved.draft.postgateEmbeddingRules, [{ $type: 'app.bsky.feed.postgate#disableRule' }]);
  assert.deepEqual(saved.draft.posts[0].embedImages, [
    { localRef: { path: 'image-1' }, alt: 'Um quadrado vermelho' }, { localRef: { path: 'image-2' }, alt: 'Um quadrado verde' },
  ]);
  assert.equal(saved.draft.posts[1].embedImages, undefined);
  assert.equal(saved.draft.deviceName, 'Lumo');
  assert.match(saved.draft.deviceId, /^[0-9a-f-]{36}$/);
  // Here: the pictures themselves, byte for byte.
  const kept = await keptMedia(app, saved.id);
  assert.deepEqual(kept.images.map((image) => image.localRef), ['image-1', 'image-2']);
  kept.images.forEach((image, i) => assert.deepEqual(bytesOf(image.source), readFileSync(pictures[i])));

  const items = await openDraftsList(app);
  assert.equal(items.length, 1);
  assert.match(items[0].label,
    /^Primeiro post do rascunho com várias palavras para…, 2 posts, 2 imagens, salvo (agora mesmo|há \d+ segundos)$/);
  assert.equal(await app.execute(`return ${assertiveText}`),
    'Rascunhos: 1 rascunho. Use J e K ou setas para navegar, Enter para abrir, X para excluir e Esc para fechar.');
  assert.equal(await app.execute("return document.activeElement.getAttribute('aria-label')"), items[0].label);

  await app.press('Enter');
  await app.waitFor(`${COMPOSER} && !${DRAFTS} && ${politeText} === 'Rascunho aberto.'`);
  assert.deepEqual(await composerFields(app), {
    title: 'Criar Nova Publicação', texts: ['Primeiro post do rascunho com várias palavras para ouvir', 'Segundo post'],
    lang: 'en', gate: 'mentioned', quotes: false, alts: ['Um quadrado vermelho', 'Um quadrado verde'], videoShown: false, videoAlt: '',
    captionLangs: [], focused: 'post-text',
  });

  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Thread publicada com sucesso.'`, { timeout: 60000 });
  const published = await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
    { query: { repo: user.did, collection: 'app.bsky.feed.post' } });
  const [second, first] = published.records;
  assert.deepEqual([first.value.text, second.value.text], ['Primeiro post do rascunho com várias palavras para ouvir', 'Segundo post']);
  assert.deepEqual(first.value.embed.images.map((image) => image.alt), ['Um quadrado vermelho', 'Um quadrado verde']);
  assert.deepEqual(first.value.langs, ['en']);
  // Quotes stayed off, as the draft kept them.
  const postgate = await xrpc(network.accountServer, 'com.atproto.repo.getRecord',
    { query: { repo: user.did, collection: 'app.bsky.feed.postgate', rkey: first.uri.split('/').pop() } });
  assert.deepEqual(postgate.value.embeddingRules, [{ $type: 'app.bsky.feed.postgate#disableRule' }]);
  // The draft is gone, from the network and from here.
  await draftsOnceListed(network, user, 0);
  assert.deepEqual(await keptMedia(app, saved.id), { images: [], videos: [], captions: [] });
  assert.deepEqual(await openDraftsList(app), []);
  assert.equal(await app.execute(`return ${assertiveText}`), 'Rascunhos: nenhum rascunho salvo. Pressione Esc para fechar.');
});

test('going on writing and letting go: Esc in the question goes back to the text, Cancel asks too, Descartar keeps nothing; an empty composer closes at once', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'descarte');
  const { app } = await signedInApp(t, { user });
  await openComposer(app);
  await app.press('Esc');
  await app.waitFor(`!${COMPOSER}`);
  assert.equal(await app.execute(`return ${asked}`), null);

  await openComposer(app);
  // Spaces alone are nothing to keep.
  await app.type(await app.find('#post-text'), '   ');
  await app.press('Esc');
  await app.waitFor(`!${COMPOSER}`);

  await openComposer(app);
  await app.click(await app.find('#btn-add-thread-post'));
  await app.type(await app.find('#thread-text-2'), 'Só no segundo');
  await app.press('Esc');
  await app.waitFor(asked);
  await app.press('Esc');
  await app.waitFor(`${COMPOSER} && document.activeElement?.id === 'thread-text-2'`, { what: 'back to the text' });
  assert.equal(await app.execute("return document.getElementById('thread-text-2').value"), 'Só no segundo');

  await app.click(await app.find('#btn-close-modal'));
  assert.deepEqual(await app.waitFor(asked), ['Rascunho', 'Salvar como rascunho?', 'dialog-save-draft']);
  await app.click(await app.find('#dialog-discard-draft'));
  await app.waitFor(`!${COMPOSER}`);
  assert.deepEqual(await networkDrafts(network, user), []);
});

test('a reply with a video and its caption is kept as a draft, listed as a reply, and reopened answering the same post', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'resposta');
  const own = await user.post('Uma postagem para responder depois.');
  await user.waitForTimeline([own.uri]);
  const { app } = await signedInApp(t, { user });
  assert.equal((await focused(app)).uri, own.uri);
  await app.press('r');
  await app.waitFor(COMPOSER);
  await app.type(await app.find('#post-text'), 'Resposta guardada');
  await chooseFiles(app, 'post-video', [video]);
  await app.waitFor(`${politeText} === 'Vídeo selecionado. Preencha o texto alternativo.'`);
  await app.type(await app.find('#video-alt'), 'Um vídeo curto');
  await chooseFiles(app, 'post-captions', [caption]);
  await app.waitFor(`${politeText} === '1 legenda selecionada. Escolha o idioma.'`);
  await app.execute("const select = document.getElementById('caption-lang-1'); select.value = 'es'; select.dispatchEvent(new Event('change'));");
  await app.click(await app.find('#btn-save-draft'));
  await app.waitFor(`${assertiveText} === 'Rascunho salvo.'`, { timeout: 30000 });

  const [saved] = await draftsOnceListed(network, user, 1);
  // The network's drafts have no place for the post replied to: it stays here.
  assert.deepEqual(saved.draft.posts, [{ text: 'Resposta guardada', embedVideos: [{ localRef: { path: 'video' }, alt: 'Um vídeo curto' }] }]);
  const kept = await keptMedia(app, saved.id);
  assert.deepEqual(bytesOf(kept.videos[0].source), readFileSync(video));
  assert.deepEqual(kept.captions.map(({ lang, source }) => [lang, bytesOf(source).toString()]), [['es', readFileSync(caption, 'utf8')]]);

  const [item] = await openDraftsList(app);
  assert.match(item.label, /^Resposta guardada, resposta, vídeo, salvo /);
  await app.press('Enter');
  await app.waitFor(`${COMPOSER} && ${politeText} === 'Rascunho aberto.'`);
  const fields = await composerFields(app);
  assert.deepEqual([fields.title, fields.texts, fields.videoShown, fields.videoAlt, fields.captionLangs],
    [`Respondendo a @${user.handle}`, ['Resposta guardada'], true, 'Um vídeo curto', ['es']]);
  assert.deepEqual(await inPage(app, 'return [state.composeMode, state.composeTarget.uri, state.composeTarget.cid];'),
    ['reply', own.uri, own.cid]);

  // Saved again over the same draft: still one, with the new text.
  await paste(app, '#post-text', 'Resposta mudada');
  await app.press('Esc');
  await app.waitFor(asked);
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Rascunho salvo.'`, { timeout: 30000 });
  const again = await until(() => networkDrafts(network, user),
    (drafts) => drafts.length === 1 && drafts[0].draft.posts[0].text === 'Resposta mudada', 'the draft saved over');
  assert.equal(again[0].id, saved.id);
});

test('a quote is kept with the quoted post on the network and reopened quoting it', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'citacao');
  const own = await user.post('Uma postagem para citar depois.');
  await user.waitForTimeline([own.uri]);
  const { app } = await signedInApp(t, { user });
  assert.equal((await focused(app)).uri, own.uri);
  await app.press('q');
  await app.waitFor(COMPOSER);
  await app.type(await app.find('#post-text'), 'Citação guardada');
  await app.press('Esc');
  await app.waitFor(asked);
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Rascunho salvo.'`, { timeout: 30000 });
  const [saved] = await draftsOnceListed(network, user, 1);
  assert.deepEqual(saved.draft.posts[0].embedRecords, [{ record: { uri: own.uri, cid: own.cid } }]);

  const [item] = await openDraftsList(app);
  assert.match(item.label, /^Citação guardada, citação, salvo /);
  await app.press('Enter');
  await app.waitFor(`${COMPOSER} && ${politeText} === 'Rascunho aberto.'`);
  assert.equal((await composerFields(app)).title, `Citando publicação de @${user.handle}`);
  assert.deepEqual(await inPage(app, 'return [state.composeMode, state.composeTarget];'),
    ['quote', { uri: own.uri, cid: own.cid, authorHandle: user.handle }]);
});

test('a draft of another session is listed with its text as text and opened without the media it left there; X or Delete deletes a draft once confirmed', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'outra');
  const markup = '<img src=x onerror="window.__hit=1">Oi <b>negrito</b>';
  // Another session of the account, on another computer.
  const made = await xrpc(network.accountServer, 'app.bsky.draft.createDraft', {
    token: user.token,
    body: {
      draft: {
        posts: [{ text: markup, embedImages: [{ localRef: { path: '/home/outra/foto.jpg' }, alt: 'Foto de lá' }] }],
        langs: ['fr'], threadgateAllow: [], deviceId: 'outro-computador', deviceName: 'Outro',
      },
    },
  });
  await draftsOnceListed(network, user, 1);
  const { app } = await signedInApp(t, { user });

  const [item] = await openDraftsList(app);
  assert.match(item.label, /^<img src=x onerror="window.__hit=1">Oi <b>negrito<\/b>, 1 imagem, mídias em outro computador, salvo /);
  assert.ok(item.text.startsWith(markup), item.text);
  assert.doesNotMatch(item.html, /<img|<b>/);
  await app.press('Enter');
  await app.waitFor(`${COMPOSER} && ${politeText} === 'Rascunho aberto. As mídias deste rascunho ficaram em outro computador.'`);
  const fields = await composerFields(app);
  assert.deepEqual([fields.texts, fields.lang, fields.gate, fields.quotes, fields.alts], [[markup], 'fr', 'nobody', true, []]);
  // A language the composer does not offer is added under its name.
  assert.equal(await app.execute("const select = document.getElementById('post-language'); return select.options[select.selectedIndex].textContent"), 'francês');
  assert.equal(await app.execute('return window.__hit ?? null'), null);
  await app.press('Esc');
  await app.waitFor(asked);
  await app.click(await app.find('#dialog-discard-draft'));
  await app.waitFor(`!${COMPOSER}`);

  // X asks first; Esc keeps the draft, with the focus on it.
  await openDraftsList(app);
  await app.press('x');
  assert.deepEqual(await app.waitFor(asked), ['Excluir rascunho', `Excluir o rascunho "${markup}"?`, 'dialog-confirm']);
  await app.press('Esc');
  await app.waitFor(`!document.querySelector('dialog.custom-dialog[open]') && document.activeElement?.classList.contains('draft-item')`);
  assert.equal((await networkDrafts(network, user)).length, 1);
  await app.press('Delete');
  await app.waitFor(asked);
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Rascunho excluído.'`, { timeout: 30000 });
  assert.equal(await app.execute("return document.getElementById('drafts-list').textContent"), 'Nenhum rascunho salvo.');
  assert.equal((await focused(app)).id, 'btn-close-drafts');
  await draftsOnceListed(network, user, 0);
  assert.equal(made.id.length, 13);
});

test('what a draft cannot hold is refused in words, and the composer keeps everything', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'recusa');
  const { app } = await signedInApp(t, { user });
  await openComposer(app);
  await paste(app, '#post-text', 'palavra '.repeat(126));
  await app.execute("document.getElementById('btn-save-draft').scrollIntoView()");
  await app.click(await app.find('#btn-save-draft'));
  const refusal = 'Erro ao salvar o rascunho: O post 1 do rascunho passa de 1000 caracteres.';
  assert.equal(await app.waitFor(composeProblem), refusal);
  assert.equal(await app.execute(`return ${assertiveText}`), refusal);
  assert.equal(await app.execute(`return ${COMPOSER}`), true);
  assert.equal(await app.execute("return document.getElementById('post-text').value"), 'palavra '.repeat(126));
  assert.deepEqual(await networkDrafts(network, user), []);
});
