// The composer's rules under Node: the count of characters left and its
// warning, the address a link card is made for, and the refusals and
// messages of publishing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  captionsRefusal, counterText, counterWarning, firstAddress, imagesChosenText, isPictureData, postRefusal,
  publishedLink, publishingText, quoteRefusal, remainingCharacters, successText, videoRefusal,
} from '../../frontend/page/posts/compose-rules.js';

const chars = (n) => 'a'.repeat(n);

test('characters left count UTF-16 code units; the warning starts at five left', () => {
  // text, post number (null: the first post), counter text, warning
  const cases = [
    ['', null, '300 caracteres restantes', ''],
    [chars(294), null, '6 caracteres restantes', ''],
    [chars(295), null, '5 caracteres restantes', 'Atenção: restam 5 caracteres'],
    [chars(300), null, '0 caracteres restantes', 'Atenção: restam 0 caracteres'],
    [chars(301), null, '-1 caracteres restantes', 'Atenção: restam -1 caracteres'],
    ['😀', null, '298 caracteres restantes', ''],
    ['é', null, '299 caracteres restantes', ''],
    [chars(293) + '😀', null, '5 caracteres restantes', 'Atenção: restam 5 caracteres'],
    [chars(296), 2, '4 caracteres restantes', 'Atenção: restam 4 caracteres no post 2'],
    [chars(294), 3, '6 caracteres restantes', ''],
  ];
  for (const [text, post, shown, warning] of cases) {
    const remaining = remainingCharacters(text);
    assert.equal(counterText(remaining), shown, `${text.length} code units`);
    assert.equal(counterWarning(remaining, post), warning, `${text.length} code units, post ${post}`);
  }
});

test('the first web address of a text, trailing punctuation kept', () => {
  const cases = [
    ['sem endereço', ''],
    ['', ''],
    ['veja https://exemplo.com/a.', 'https://exemplo.com/a.'],
    ['HTTP://Exemplo.com/X, e mais', 'HTTP://Exemplo.com/X,'],
    ['Https://a.b/c?d=1#e)', 'Https://a.b/c?d=1#e)'],
    ['primeiro http://um.com depois https://dois.com', 'http://um.com'],
    ['quebra http://a.com\nlinha', 'http://a.com'],
    ['ftp://a.com e www.b.com', ''],
    ['só o começo http:// sem mais', ''],
    ['(http://a.com)', 'http://a.com)'],
  ];
  for (const [text, address] of cases) assert.equal(firstAddress(text), address, JSON.stringify(text));
});

test('the first post that cannot be published and why', () => {
  // texts, first post has media, expected refusal (null: none)
  const cases = [
    [['Olá'], false, null],
    [[''], false, { position: 1, message: 'O post está vazio. Por favor, insira um texto.' }],
    [['   '], false, { position: 1, message: 'O post está vazio. Por favor, insira um texto.' }],
    [['   '], true, null],
    [[chars(300)], false, null],
    [[chars(301)], false, { position: 1, message: 'O post excede o limite de 300 caracteres (possui 301 caracteres).' }],
    [[chars(299) + '😀'], false, { position: 1, message: 'O post excede o limite de 300 caracteres (possui 301 caracteres).' }],
    // Spaces count: the length is that of the text as written.
    [[' '.repeat(298) + 'abc'], false, { position: 1, message: 'O post excede o limite de 300 caracteres (possui 301 caracteres).' }],
    [['um', ' ', 'três'], false, { position: 2, message: 'O post 2 da thread está vazio. Por favor, insira um texto.' }],
    [['', 'dois'], false, { position: 1, message: 'O post 1 da thread está vazio. Por favor, insira um texto.' }],
    [[' ', 'dois'], true, null],
    // Media belong to the first post alone.
    [['um', ''], true, { position: 2, message: 'O post 2 da thread está vazio. Por favor, insira um texto.' }],
    [['um', 'dois', chars(302)], false,
      { position: 3, message: 'O post 3 da thread excede o limite de 300 caracteres (possui 302 caracteres).' }],
    // The first fault in order wins.
    [[chars(305), ''], false,
      { position: 1, message: 'O post 1 da thread excede o limite de 300 caracteres (possui 305 caracteres).' }],
  ];
  for (const [texts, hasMedia, expected] of cases) {
    assert.deepEqual(postRefusal(texts, { hasMedia }), expected, `${JSON.stringify(texts.map((t) => t.length))} media ${hasMedia}`);
  }
});

test('progress and outcome messages for one post and for a chain', () => {
  assert.equal(publishingText(1), 'Publicando post...');
  assert.equal(publishingText(3), 'Publicando 3 posts...');
  assert.equal(successText(1), 'Publicado com sucesso.');
  assert.equal(successText(2), 'Thread publicada com sucesso.');
  assert.equal(successText(1, 'O servidor falhou. Tente de novo mais tarde.'),
    'Publicado com sucesso. Mas a restrição de respostas não foi aplicada: O servidor falhou. Tente de novo mais tarde.');
  assert.equal(successText(2, ''), 'Thread publicada com sucesso. Mas a restrição de respostas não foi aplicada.');
  assert.equal(successText(1, null, 'Sem conexão com o servidor.'),
    'Publicado com sucesso. Mas as citações não foram desativadas: Sem conexão com o servidor.');
  assert.equal(successText(1, '', ''),
    'Publicado com sucesso. Mas a restrição de respostas não foi aplicada. Mas as citações não foram desativadas.');
  // A published draft that could not be deleted.
  assert.equal(successText(1, null, null, 'Sem conexão com o servidor.'),
    'Publicado com sucesso. O rascunho não foi excluído: Sem conexão com o servidor.');
  assert.equal(successText(2, '', null, ''),
    'Thread publicada com sucesso. Mas a restrição de respostas não foi aplicada. O rascunho não foi excluído.');
  assert.equal(imagesChosenText(1), '1 imagens selecionadas. Preencha os textos alternativos.');
  assert.equal(imagesChosenText(4), '4 imagens selecionadas. Preencha os textos alternativos.');
});

test('a post is published with the card the user saw, none once removed, else the first link then', () => {
  const card = { uri: 'https://a.test/', title: 'T', description: 'D', thumb: 'data:image/jpeg;base64,AAAA', extra: 1 };
  assert.deepEqual(publishedLink('ver https://a.test/', card, ''),
    { uri: 'https://a.test/', title: 'T', description: 'D', thumb: 'data:image/jpeg;base64,AAAA' });
  assert.equal(publishedLink('ver https://a.test/', null, 'https://a.test/'), null);
  // Another address than the removed one: its card, if any, is made then.
  assert.equal(publishedLink('ver https://b.test/', null, 'https://a.test/'), '');
  assert.equal(publishedLink('ver https://a.test/', null, ''), '');
  assert.equal(publishedLink('sem links', null, ''), '');
});

test('only a picture brought as data is shown in the card', () => {
  const cases = [
    ['data:image/jpeg;base64,/9j/4AAQ', true],
    ['data:image/webp;base64,UklG', true],
    ['https://a.test/p.png', false],
    ['http://127.0.0.1/p.png', false],
    ['data:text/html;base64,PGI+', false],
    ['data:image/svg+xml,<svg/>', false],
    ['', false],
    [undefined, false],
  ];
  for (const [source, shown] of cases) assert.equal(isPictureData(source), shown, String(source));
});

test('a video over 100 MiB is refused before it is read', () => {
  const MiB = 1024 * 1024;
  assert.equal(videoRefusal(100 * MiB), '');
  assert.equal(videoRefusal(0), '');
  assert.equal(videoRefusal(100 * MiB + 1), 'O vídeo passa de 100 MiB. Escolha um arquivo menor.');
});

test('captions: at most 20 files of at most 20000 bytes, the first too large named', () => {
  const cases = [
    [[], ''],
    [[20000, 1], ''],
    [Array(20).fill(10), ''],
    [Array(21).fill(10), 'Máximo de 20 legendas por vídeo.'],
    [[10, 20001, 30000], 'A legenda 2 passa de 20000 bytes. Escolha um arquivo menor.'],
  ];
  for (const [sizes, refusal] of cases) assert.equal(captionsRefusal(sizes), refusal, JSON.stringify(sizes));
});

test('a quote of a post whose author lets nobody quote it is refused before publishing', () => {
  const cases = [
    ['quote', { quotesDisabled: true }, 'O autor deste post não permite citações.'],
    ['quote', { quotesDisabled: false }, ''],
    ['quote', null, ''],
    ['reply', { quotesDisabled: true }, ''],
    ['post', null, ''],
  ];
  for (const [mode, target, expected] of cases) assert.equal(quoteRefusal(mode, target), expected, `${mode} ${JSON.stringify(target)}`);
});
