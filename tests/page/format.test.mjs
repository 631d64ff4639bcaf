// The page's pure functions under Node: relative and exact dates, name
// formats, addresses in text, the pieces of the spoken summary and text
// from the network made one spoken line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  findAddresses, formatDisplayName, formatExactDate, formatPostDate, formatRelativeDate, isWebAddress, splitAddresses,
  postKind, spokenLine, spokenSummary,
} from '../../frontend/page/core/format.js';
import { state } from '../../frontend/page/core/state.js';

const NOW = Date.parse('2026-06-15T12:00:00Z');
const ago = (seconds) => new Date(NOW - seconds * 1000).toISOString();
const MINUTE = 60;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

test('relative dates', () => {
  const cases = [
    [-30, 'agora mesmo'],
    [0, 'agora mesmo'],
    [9, 'agora mesmo'],
    [10, 'há 10 segundos'],
    [59, 'há 59 segundos'],
    [MINUTE, 'há 1 minuto'],
    [2 * MINUTE + 59, 'há 2 minutos'],
    [59 * MINUTE, 'há 59 minutos'],
    [HOUR, 'há 1 hora'],
    [23 * HOUR + 59 * MINUTE, 'há 23 horas'],
    [DAY, 'há 1 dia'],
    [6 * DAY, 'há 6 dias'],
    [7 * DAY, 'há 1 semana'],
    [29 * DAY, 'há 4 semanas'],
    [30 * DAY, 'há 1 mês'],
    [364 * DAY, 'há 12 meses'],
    [365 * DAY, 'há 1 ano'],
    [3 * 365 * DAY + 100 * DAY, 'há 3 anos'],
  ];
  for (const [seconds, expected] of cases) {
    assert.equal(formatRelativeDate(ago(seconds), NOW), expected, `${seconds} s`);
  }
  assert.equal(formatRelativeDate('não é data', NOW), 'não é data');
});

test('exact dates in the local time zone', () => {
  const cases = [
    [new Date(2026, 2, 5, 7, 4), '5 de março de 2026 às 07:04'],
    [new Date(2025, 0, 31, 23, 59), '31 de janeiro de 2025 às 23:59'],
    [new Date(2024, 11, 1, 0, 0), '1 de dezembro de 2024 às 00:00'],
  ];
  for (const [date, expected] of cases) assert.equal(formatExactDate(date.toISOString()), expected);
  assert.equal(formatExactDate('ontem'), 'ontem');
});

test('the post date follows the chosen format and is empty for no date', () => {
  const date = new Date(2026, 2, 5, 7, 4).toISOString();
  assert.equal(formatPostDate('', 'exact'), '');
  assert.equal(formatPostDate(date, 'exact'), '5 de março de 2026 às 07:04');
  assert.match(formatPostDate(date, 'relative'), /^há \d+ (dias|semanas|meses|anos?|mês)$/);
});

test('display names in the three formats', () => {
  const cases = [
    // name, handle, format, expected
    ['Alice Andrade', 'alice.test', 'name', 'Alice Andrade'],
    ['', 'alice.test', 'name', 'alice.test'],
    ['', '', 'name', ''],
    ['Alice Andrade', 'alice.test', 'handle', '@alice.test'],
    ['Alice Andrade', '', 'handle', 'Alice Andrade'],
    ['', '@alice.test', 'handle', '@alice.test'],
    ['Alice Andrade', 'alice.test', 'nameAndHandle', 'Alice Andrade (@alice.test)'],
    ['alice.test', 'alice.test', 'nameAndHandle', '@alice.test'],
    ['', 'alice.test', 'nameAndHandle', '@alice.test'],
    ['Alice Andrade', '', 'nameAndHandle', 'Alice Andrade'],
    ['Alice Andrade', 'alice.test', 'unknown', 'Alice Andrade'],
  ];
  for (const [name, handle, format, expected] of cases) {
    assert.equal(formatDisplayName(name, handle, format), expected, `${format}: ${name} / ${handle}`);
  }
});

test('addresses run from the scheme to the next white space', () => {
  assert.deepEqual(findAddresses('veja https://a.example/x?y=1, e http://b.example.'),
    ['https://a.example/x?y=1,', 'http://b.example.']);
  assert.deepEqual(findAddresses('sem endereço, só ftp://x e https:/quase'), []);
  assert.deepEqual(splitAddresses('a <b> https://x.example/<i> c'), [
    { text: 'a <b> ' }, { text: 'https://x.example/<i>', url: 'https://x.example/<i>' }, { text: ' c' },
  ]);
  assert.deepEqual(splitAddresses(''), []);
});

// A post's attributes as an item carries them; absent keys are absent.
const summaryOf = (attributes) => spokenSummary((name) => (name in attributes ? attributes[name] : null));
const base = {
  'author-name': 'Bob Barbosa', 'author-handle': 'bob.test', 'created-at': '',
  text: 'Olá', metrics: 'Respostas: 0, Reposts: 1, Curtidas: 2',
};

test('spoken summary pieces', () => {
  state.nameDisplayFormat = 'name';
  const cases = [
    ['plain', {}, 'Bob Barbosa: Olá : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['repost', { 'reposted-by': 'Carol' }, 'Repostado por Carol: Bob Barbosa: Olá : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['reply without root', { 'reply-to': 'alice.test' }, 'Em resposta a @alice.test: Bob Barbosa: Olá : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['reply with root', { 'reply-to': 'alice.test', 'root-author': 'carol.test' },
      'Em resposta a @alice.test na thread de @carol.test: Bob Barbosa: Olá : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['reply to a DID', { 'reply-to': 'did:plc:abc' }, 'Bob Barbosa: Olá : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['root known only by DID', { 'reply-to': 'alice.test', 'root-author': 'did:plc:x' },
      'Em resposta a @alice.test: Bob Barbosa: Olá : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['name missing falls back to author', { 'author-name': '', author: 'bob.test' }, 'bob.test: Olá : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['address in the middle', { text: 'Veja https://x.example/a agora' },
      'Bob Barbosa: Veja https://x.example/a agora URL do link: https://x.example/a : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['text ending with its address', { text: 'Veja https://x.example/a' },
      'Bob Barbosa: Veja https://x.example/a : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['link card', { text: 'Veja', 'external-url': 'https://x.example', 'external-title': 'Título', 'external-description': 'Desc' },
      'Bob Barbosa: Veja Thumbnail: Título - Desc : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['link card without description', { 'external-url': 'https://x.example', 'external-title': 'Título', 'external-description': '' },
      'Bob Barbosa: Olá Thumbnail: Título : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['images with descriptions', { 'has-image': 'true', alts: 'Um | Dois' },
      'Bob Barbosa: Olá [Imagens anexadas: Um | Dois] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['one image, empty description', { 'has-image': 'true', alts: '' },
      'Bob Barbosa: Olá [Imagens anexadas] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['two empty descriptions', { 'has-image': 'true', alts: ' | ' },
      'Bob Barbosa: Olá [Imagens anexadas:  | ] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['video with description', { 'has-video': 'true', 'video-alt': 'Um gato' },
      'Bob Barbosa: Olá [Vídeo anexado: Descrição do vídeo: Um gato] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['video without description', { 'has-video': 'true' },
      'Bob Barbosa: Olá [Vídeo anexado: Sem descrição alternativa] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['quote', { 'quote-author-handle': 'alice.test', 'quote-text': 'Oi' },
      'Bob Barbosa: Olá Citando alice.test: Oi : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['quote with media', {
      'quote-author-handle': 'alice.test', 'quote-text': 'Oi', 'quote-image-alts': 'Foto',
      'quote-external-title': 'Link', 'quote-external-desc': 'D',
    }, 'Bob Barbosa: Olá Citando alice.test: Oi [Imagens no post citado: Foto] [Link no post citado: Link - D] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['only the quoted post has a video', { 'has-video': 'true', 'quote-author-handle': 'alice.test', 'quote-text': '', 'quote-video-alt': '' },
      'Bob Barbosa: Olá [Vídeo anexado: Sem descrição alternativa] Citando alice.test:  [Vídeo no post citado: Sem descrição alternativa] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['quoted video with description', { 'quote-video-alt': 'Praia' },
      'Bob Barbosa: Olá Citando  [Vídeo no post citado: Descrição: Praia] : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['detached quote', { 'detached-quote-uri': 'at://did:plc:a/app.bsky.feed.post/1' },
      'Bob Barbosa: Olá Citação removida pelo autor do post original. : Respostas: 0, Reposts: 1, Curtidas: 2'],
    ['no metrics', { metrics: '' }, 'Bob Barbosa: Olá'],
  ];
  for (const [name, extra, expected] of cases) assert.equal(summaryOf({ ...base, ...extra }), expected, name);
});

test('the summary\'s names and dates follow the settings', () => {
  const date = new Date(2026, 2, 5, 7, 4).toISOString();
  state.nameDisplayFormat = 'nameAndHandle';
  state.dateFormat = 'exact';
  try {
    assert.equal(summaryOf({ ...base, 'created-at': date, 'quote-author-handle': 'alice.test', 'quote-text': 'Oi', metrics: '' }),
      'Bob Barbosa (@bob.test), 5 de março de 2026 às 07:04: Olá Citando @alice.test: Oi');
  } finally {
    state.nameDisplayFormat = 'name';
    state.dateFormat = 'relative';
  }
});

test('text from the network as one spoken line', () => {
  const cases = [
    ['plain', 'Olá, mundo', 'Olá, mundo'],
    ['markup and entities stay text', '<script>x()</script> &lt;b&gt; &amp;', '<script>x()</script> &lt;b&gt; &amp;'],
    ['line breaks', 'linha 1\nlinha 2\r\nlinha 3', 'linha 1 linha 2 linha 3'],
    ['a run of controls with spaces around is one space', 'a \n\t\u0007 \n b', 'a b'],
    ['escape, bell, NUL, DEL and C1', 'a\u001b[31mb\u0007c\u0000d\u007fe\u0085f', 'a [31mb c d e f'],
    ['line and paragraph separators', 'a\u2028b\u2029c', 'a b c'],
    ['an override does not reorder the rest', 'arquivo \u202Egpj.exe\u202C fim', 'arquivo gpj.exe fim'],
    ['isolates and marks', '\u2066a\u2069 \u2067b\u2069 \u2068c\u2069 \u200Ed\u200F \u061Ce', 'a b c d e'],
    ['embeddings', '\u202Aa\u202B b\u202C\u202D', 'a b'],
    ['invisible zero-width characters', 'z\u200Be\u2060r\uFEFFo', 'zero'],
    ['joiners of emoji and scripts stay', '👩\u200D💻 \u0645\u200C\u0627', '👩\u200D💻 \u0645\u200C\u0627'],
    ['a trailing break', 'fim\n', 'fim '],
    ['nothing', undefined, ''],
  ];
  for (const [name, text, expected] of cases) assert.equal(spokenLine(text), expected, name);
});

test('a spoken summary with controls and overrides in its texts is one line in order', () => {
  assert.equal(summaryOf({ ...base, text: 'linha 1\nlinha 2 \u202Eao contrário', 'external-url': 'javascript:x()',
    'external-title': 'Título\r\n\u2066isolado\u2069', 'external-description': 'fim\u0007', metrics: '' }),
  'Bob Barbosa: linha 1 linha 2 ao contrário Thumbnail: Título isolado - fim ');
});

test('only http and https addresses are web addresses', () => {
  const cases = [
    ['https://example.com/a', true], ['HTTP://example.com', true], ['http://', true],
    ['javascript:alert(1)', false], [' javascript:alert(1)', false], ['JavaScript:alert(1)', false],
    ['data:text/html,<script>x</script>', false], ['vbscript:x', false], ['file:///etc/passwd', false],
    ['//example.com', false], ['at://did:plc:x/app.bsky.feed.post/1', false], ['', false], [undefined, false],
  ];
  for (const [url, expected] of cases) assert.equal(isWebAddress(url), expected, String(url));
});

test('a detached quote speaks by the quote template, as a shown quote does', () => {
  const kindOf = (data) => postKind((name) => data[name] ?? null);
  assert.equal(kindOf({ 'detached-quote-uri': 'at://x' }), 'quote');
  assert.equal(kindOf({ 'quote-uri': 'at://x' }), 'quote');
  assert.equal(kindOf({ 'detached-quote-uri': 'at://x', 'reply-to': 'alice.test' }), 'reply');
  assert.equal(kindOf({}), 'post');
});
