// The drafts' rules under Node: what a draft's item says, what is said when
// one opens, and whether a composer holds anything to keep.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  draftFirstWords, draftLabel, draftOpenedText, draftsOpenedText, hasDraftContent,
} from '../../frontend/page/posts/draft-rules.js';

const NOW = Date.parse('2027-01-04T12:00:00Z');
const draft = (fields) => ({
  id: '3n6crjd54lf2k', posts: ['Olá'], images: [], videoRef: '', replyUri: '', quoteUri: '', mediaMissing: 0,
  savedHere: true, updatedAt: '2027-01-04T11:55:00Z', ...fields,
});

test('a draft says its first eight words, one line, from its first post with text', () => {
  const cases = [
    [['Olá mundo'], 'Olá mundo'],
    [['um dois três quatro cinco seis sete oito'], 'um dois três quatro cinco seis sete oito'],
    [['um dois três quatro cinco seis sete oito nove'], 'um dois três quatro cinco seis sete oito…'],
    [['  ', 'segundo post\ncom quebra'], 'segundo post com quebra'],
    // Bidirectional overrides are dropped, so they cannot reorder what follows.
    [['\u202Eabc def'], 'abc def'],
    [['', '   '], '(sem texto)'],
    [[], '(sem texto)'],
  ];
  for (const [posts, words] of cases) assert.equal(draftFirstWords(posts), words, JSON.stringify(posts));
});

test('a draft item says what the draft is, what it holds and when it was saved', () => {
  const cases = [
    [{}, 'relative', 'Olá, salvo há 5 minutos'],
    [{ posts: ['Olá', 'Dois', 'Três'], images: [{ localRef: 'image-1', alt: '' }] }, 'relative',
      'Olá, 3 posts, 1 imagem, salvo há 5 minutos'],
    [{ replyUri: 'at://did:plc:x/app.bsky.feed.post/1', videoRef: 'video' }, 'relative', 'Olá, resposta, vídeo, salvo há 5 minutos'],
    [{ quoteUri: 'at://did:plc:x/app.bsky.feed.post/1', images: [{}, {}], mediaMissing: 2 }, 'relative',
      'Olá, citação, 2 imagens, 2 mídias não encontradas, salvo há 5 minutos'],
    [{ images: [{}], mediaMissing: 1, savedHere: false }, 'relative', 'Olá, 1 imagem, mídias em outro computador, salvo há 5 minutos'],
    [{ updatedAt: '2027-01-04T11:59:58Z' }, 'relative', 'Olá, salvo agora mesmo'],
  ];
  for (const [fields, format, label] of cases) assert.equal(draftLabel(draft(fields), format, NOW), label);
  assert.match(draftLabel(draft({}), 'exact', NOW), /^Olá, salvo em 4 de janeiro de 2027 às \d\d:\d\d$/);
});

test('opening a draft says which of its media stayed behind', () => {
  assert.equal(draftOpenedText(draft({}), 0), 'Rascunho aberto.');
  assert.equal(draftOpenedText(draft({ savedHere: false }), 2),
    'Rascunho aberto. As mídias deste rascunho ficaram em outro computador.');
  assert.equal(draftOpenedText(draft({}), 1), 'Rascunho aberto. 1 mídia do rascunho não foi encontrada neste computador.');
  assert.equal(draftOpenedText(draft({}), 3), 'Rascunho aberto. 3 mídias do rascunho não foram encontradas neste computador.');
});

test('the list says how many drafts it holds', () => {
  assert.equal(draftsOpenedText(0), 'Rascunhos: nenhum rascunho salvo. Pressione Esc para fechar.');
  assert.match(draftsOpenedText(1), /^Rascunhos: 1 rascunho\. Use J e K/);
  assert.match(draftsOpenedText(12), /^Rascunhos: 12 rascunhos\. Use J e K/);
});

test('a composer holds something to keep when a post has text that is not only spaces, or there are media', () => {
  const content = (fields) => ({ posts: [''], images: [], videoSource: '', ...fields });
  const cases = [
    [{}, false],
    [{ posts: ['  ', '\n'] }, false],
    [{ posts: ['', 'segundo'] }, true],
    [{ images: [{ source: 'data:image/png;base64,AAAA', alt: '' }] }, true],
    [{ videoSource: 'data:video/mp4;base64,AAAA' }, true],
  ];
  for (const [fields, expected] of cases) assert.equal(hasDraftContent(content(fields)), expected, JSON.stringify(fields));
});
