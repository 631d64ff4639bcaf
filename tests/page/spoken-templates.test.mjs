// The spoken templates under Node: which templates are refused and why,
// how a template is filled, which stored templates are used, and that the
// default template of every kind says exactly what the items always said.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  checkBatch, defaultTemplate, fieldNames, notificationKindOf, renderTemplate, TEMPLATE_KINDS, templateFor,
  usableTemplates, useTemplates, validateTemplate,
} from '../../frontend/page/core/spoken-templates.js';
import { postFields, postKind, spokenSummary } from '../../frontend/page/core/format.js';
import { spokenText } from '../../frontend/page/core/spoken.js';
import { buildSpokenSummary } from '../../frontend/page/posts/summary.js';
import { conversationFields, messageFields } from '../../frontend/page/tabs/chat-rules.js';
import { state } from '../../frontend/page/core/state.js';

test('a template is refused with the first fault named, or accepted', () => {
  const cases = [
    // kind, template, problem (null: accepted)
    ['post', '{autor}: {texto}', null],
    ['post', 'Sem campo nenhum', null],
    ['post', defaultTemplate('post'), null],
    ['post', '{autor} {fulano}', 'Campo desconhecido: {fulano}.'],
    ['post', '{Autor}', 'Campo desconhecido: {Autor}.'],
    ['post', '{ autor }', 'Campo desconhecido: { autor }.'],
    ['post', '{autor} {acao}', 'Campo desconhecido: {acao}.'],
    ['notificationLike', '{autor} {acao}: {texto_do_post}', null],
    ['chatMessage', '{autor}', 'Campo desconhecido: {autor}.'],
    ['profile', '{nome}, @{handle}', null],
    ['post', 'Olá {autor', 'Chave aberta sem fechamento na posição 5.'],
    ['post', '{autor {texto}', 'Chave aberta sem fechamento na posição 1.'],
    ['post', '{autor}} ', 'Chave fechada sem abertura na posição 8.'],
    ['post', '} {autor}', 'Chave fechada sem abertura na posição 1.'],
    ['post', 'a {} b', 'Campo sem nome na posição 3.'],
    // A fault of the braces is named before an unknown field.
    ['post', '{fulano} {texto', 'Chave aberta sem fechamento na posição 10.'],
    ['post', '', 'O modelo está vazio.'],
    ['post', '   ', 'O modelo está vazio.'],
    ['post', 7, 'O modelo está vazio.'],
    ['futuro', '{autor}', 'Tipo de item desconhecido: futuro.'],
  ];
  for (const [kind, template, problem] of cases) {
    assert.equal(validateTemplate(kind, template), problem, `${kind}: ${template}`);
  }
});

test('filling a template: each field by its value, an absent one empty, braces in values kept as text', () => {
  assert.equal(renderTemplate('{autor}: {texto}.', { autor: 'Ana', texto: 'oi {autor}' }), 'Ana: oi {autor}.');
  assert.equal(renderTemplate('[{autor}]', {}), '[]');
  assert.equal(renderTemplate('{a}{a}', { a: 'x' }), 'xx');
  assert.equal(renderTemplate('Só texto', { a: 'x' }), 'Só texto');
});

test('of a store, only what can be used is used; anything else speaks the default', () => {
  const cases = [
    [null, {}],
    ['', {}],
    ['{post: nada', {}],
    ['[1,2]', {}],
    ['"texto"', {}],
    [JSON.stringify({ post: '{autor}: {texto}' }), { post: '{autor}: {texto}' }],
    [JSON.stringify({ post: '{autor} {novo}', futuro: '{x}', reply: 5, quote: 'Citação de {autor}', profile: '{nome' }),
      { quote: 'Citação de {autor}' }],
  ];
  for (const [stored, usable] of cases) assert.deepEqual(usableTemplates(stored), usable, String(stored));
  useTemplates(JSON.stringify({ post: '{autor}', reply: '{autor' }));
  try {
    assert.equal(templateFor('post'), '{autor}');
    assert.equal(templateFor('reply'), defaultTemplate('reply'));
  } finally {
    useTemplates({});
  }
});

test('a batch is kept whole or not at all; a default is kept as absent', () => {
  assert.deepEqual(checkBatch({ post: '{autor}', reply: defaultTemplate('reply'), quote: 'Citando {citado}' }),
    { kept: { post: '{autor}', quote: 'Citando {citado}' } });
  assert.deepEqual(checkBatch({ post: '{autor}', reply: '{autor', quote: '{x}' }),
    { kind: 'reply', error: 'Chave aberta sem fechamento na posição 1.' });
});

test('every kind has its default, and every field its default names is one of its own', () => {
  assert.equal(new Set(TEMPLATE_KINDS.map(({ kind }) => kind)).size, TEMPLATE_KINDS.length);
  for (const { kind } of TEMPLATE_KINDS) {
    assert.equal(validateTemplate(kind, defaultTemplate(kind)), null, kind);
    assert.equal(new Set(fieldNames(kind)).size, fieldNames(kind).length, `${kind}: fields named once`);
  }
  const reasons = ['like', 'repost', 'follow', 'reply', 'quote', 'mention', 'starterpack-joined', ''];
  assert.deepEqual(reasons.map(notificationKindOf), [
    'notificationLike', 'notificationRepost', 'notificationFollow', 'notificationReply', 'notificationQuote',
    'notificationMention', 'notificationOther', 'notificationOther',
  ]);
});

// A post item's attributes; absent keys are absent.
const attrOf = (attributes) => (name) => (name in attributes ? attributes[name] : null);
const base = {
  'author-name': 'Bob Barbosa', 'author-handle': 'bob.test', 'created-at': '',
  text: 'Olá', metrics: 'Respostas: 0, Reposts: 1, Curtidas: 2',
};
const METRICS = ' : Respostas: 0, Reposts: 1, Curtidas: 2';
const POST_KINDS = TEMPLATE_KINDS.filter(({ kind }) => kind !== 'chatConversation' && kind !== 'chatMessage'
  && kind !== 'profile').map(({ kind }) => kind);

// Every piece of today's summary, alone and together, with the text it
// always gave, and the kind the item speaks by.
const TODAY = [
  ['plain', {}, 'post', `Bob Barbosa: Olá${METRICS}`],
  ['no metrics', { metrics: '' }, 'post', 'Bob Barbosa: Olá'],
  ['no text', { text: '' }, 'post', `Bob Barbosa: ${METRICS}`],
  ['handle only', { 'author-name': '', author: 'bob.test' }, 'post', `bob.test: Olá${METRICS}`],
  ['repost', { 'reposted-by': 'Carol' }, 'repost', `Repostado por Carol: Bob Barbosa: Olá${METRICS}`],
  ['reply', { 'reply-to': 'alice.test' }, 'reply', `Em resposta a @alice.test: Bob Barbosa: Olá${METRICS}`],
  ['reply in a thread', { 'reply-to': 'alice.test', 'root-author': 'carol.test' }, 'reply',
    `Em resposta a @alice.test na thread de @carol.test: Bob Barbosa: Olá${METRICS}`],
  ['reply to a DID', { 'reply-to': 'did:plc:abc', 'root-author': 'carol.test' }, 'reply', `Bob Barbosa: Olá${METRICS}`],
  ['root known by DID', { 'reply-to': 'alice.test', 'root-author': 'did:plc:x' }, 'reply',
    `Em resposta a @alice.test: Bob Barbosa: Olá${METRICS}`],
  ['address inside', { text: 'Veja https://x.example/a agora' }, 'post',
    `Bob Barbosa: Veja https://x.example/a agora URL do link: https://x.example/a${METRICS}`],
  ['address at the end', { text: 'Veja https://x.example/a' }, 'post', `Bob Barbosa: Veja https://x.example/a${METRICS}`],
  ['card and address', { text: 'Veja https://x.example/a agora', 'external-url': 'https://y.example',
    'external-title': 'Título', 'external-description': 'Desc' }, 'post',
  `Bob Barbosa: Veja https://x.example/a agora Thumbnail: Título - Desc${METRICS}`],
  ['card without description', { 'external-url': 'https://y.example', 'external-title': 'Título',
    'external-description': '' }, 'post', `Bob Barbosa: Olá Thumbnail: Título${METRICS}`],
  ['images described', { 'has-image': 'true', alts: 'Um | Dois' }, 'post',
    `Bob Barbosa: Olá [Imagens anexadas: Um | Dois]${METRICS}`],
  ['an image without description', { 'has-image': 'true', alts: '' }, 'post', `Bob Barbosa: Olá [Imagens anexadas]${METRICS}`],
  // Items that know every picture (data-image-count) count them, described or not.
  ['pictures counted, one without description', { 'has-image': 'true', alts: 'Um', 'image-count': '2',
    'images-without-alt': '1' }, 'post', `Bob Barbosa: Olá [2 imagens, 1 sem descrição: Um]${METRICS}`],
  ['the only picture without description', { 'image-count': '1', 'images-without-alt': '1' }, 'post',
    `Bob Barbosa: Olá [1 imagem, 1 sem descrição]${METRICS}`],
  ['every picture described', { 'has-image': 'true', alts: 'Um | Dois', 'image-count': '2',
    'images-without-alt': '0' }, 'post', `Bob Barbosa: Olá [2 imagens: Um | Dois]${METRICS}`],
  ['video with captions', { 'has-video': 'true', 'video-alt': 'Um gato', 'video-captions': 'pt,en' }, 'post',
    `Bob Barbosa: Olá [Vídeo anexado: Descrição do vídeo: Um gato; legendas em português, inglês]${METRICS}`],
  ['video described', { 'has-video': 'true', 'video-alt': 'Um gato' }, 'post',
    `Bob Barbosa: Olá [Vídeo anexado: Descrição do vídeo: Um gato]${METRICS}`],
  ['video without description', { 'has-video': 'true' }, 'post',
    `Bob Barbosa: Olá [Vídeo anexado: Sem descrição alternativa]${METRICS}`],
  ['quote', { 'quote-uri': 'at://q', 'quote-author-handle': 'alice.test', 'quote-text': 'Oi' }, 'quote',
    `Bob Barbosa: Olá Citando alice.test: Oi${METRICS}`],
  ['quote with nothing to say', { 'quote-uri': 'at://q', 'quote-author-handle': 'alice.test', 'quote-text': '' }, 'quote',
    `Bob Barbosa: Olá${METRICS}`],
  ['quote with all its media', { 'quote-uri': 'at://q', 'quote-author-handle': 'alice.test', 'quote-text': 'Oi',
    'quote-image-alts': 'Foto | Outra', 'quote-video-alt': 'Praia', 'quote-external-title': 'Link',
    'quote-external-desc': 'D' }, 'quote',
  `Bob Barbosa: Olá Citando alice.test: Oi [Imagens no post citado: Foto | Outra] [Vídeo no post citado: Descrição: Praia] [Link no post citado: Link - D]${METRICS}`],
  ['only the quoted post has a video', { 'has-video': 'true', 'quote-uri': 'at://q', 'quote-author-handle': 'alice.test',
    'quote-text': '', 'quote-video-alt': '' }, 'quote',
  `Bob Barbosa: Olá [Vídeo anexado: Sem descrição alternativa] Citando alice.test:  [Vídeo no post citado: Sem descrição alternativa]${METRICS}`],
  ['quoted card without description', { 'quote-uri': 'at://q', 'quote-external-title': 'https://z.example',
    'quote-external-desc': '' }, 'quote', `Bob Barbosa: Olá Citando  [Link no post citado: https://z.example]${METRICS}`],
  ['all at once', { 'reposted-by': 'Carol', 'reply-to': 'alice.test', 'root-author': 'dan.test',
    text: 'Veja https://x.example/a', 'external-url': 'https://y.example', 'external-title': 'Título',
    'external-description': 'Desc', 'has-image': 'true', alts: 'Um', 'has-video': 'true', 'video-alt': 'Gato',
    'quote-uri': 'at://q', 'quote-author-handle': 'eva.test', 'quote-text': 'Oi', 'quote-image-alts': 'Foto' }, 'repost',
  'Repostado por Carol: Em resposta a @alice.test na thread de @dan.test: Bob Barbosa: Veja https://x.example/a'
    + ' Thumbnail: Título - Desc [Imagens anexadas: Um] [Vídeo anexado: Descrição do vídeo: Gato]'
    + ` Citando eva.test: Oi [Imagens no post citado: Foto]${METRICS}`],
  ['reply that quotes', { 'reply-to': 'alice.test', 'quote-uri': 'at://q', 'quote-text': 'Oi' }, 'reply',
    `Em resposta a @alice.test: Bob Barbosa: Olá Citando Oi${METRICS}`],
  ['line breaks and overrides', { text: 'um\n\ndois\u202Etrês' }, 'post', `Bob Barbosa: um doistrês${METRICS}`],
  // Notification items: the text and names the notifications tab wrote.
  ['a like', { 'notification-reason': 'like', text: 'curtiu seu post: Olá', 'notification-action': 'curtiu seu post',
    'notification-post-text': 'Olá' }, 'notificationLike', `Bob Barbosa: curtiu seu post: Olá${METRICS}`],
  ['merged reposts', { 'notification-reason': 'repost', 'author-name': 'Ana e Bob', text: 'repostaram seu post',
    'notification-action': 'repostaram seu post', 'notification-post-text': '' }, 'notificationRepost',
  `Ana e Bob: repostaram seu post${METRICS}`],
  ['a follow', { 'notification-reason': 'follow', text: 'começou a seguir você.' }, 'notificationFollow',
    `Bob Barbosa: começou a seguir você.${METRICS}`],
  ['a reply', { 'notification-reason': 'reply', text: 'respondeu ao seu post: Sim', 'reply-to': 'me.test' },
    'notificationReply', `Em resposta a @me.test: Bob Barbosa: respondeu ao seu post: Sim${METRICS}`],
  ['a quote', { 'notification-reason': 'quote', text: 'citou seu post: Veja', 'quote-uri': 'at://q',
    'quote-author-handle': 'me.test', 'quote-text': 'Meu' }, 'notificationQuote',
  `Bob Barbosa: citou seu post: Veja Citando me.test: Meu${METRICS}`],
  ['a mention', { 'notification-reason': 'mention', text: 'mencionou você: @me.test olá' }, 'notificationMention',
    `Bob Barbosa: mencionou você: @me.test olá${METRICS}`],
  ['another reason', { 'notification-reason': 'starterpack-joined', text: 'Entrou' }, 'notificationOther',
    `Bob Barbosa: Entrou${METRICS}`],
];

test('the default templates say exactly what each item always said, under every post and notification kind', () => {
  state.nameDisplayFormat = 'name';
  useTemplates({});
  for (const [name, extra, kind, expected] of TODAY) {
    const attr = attrOf({ ...base, ...extra });
    assert.equal(postKind(attr), kind, `${name}: kind`);
    assert.equal(spokenSummary(attr), expected, name);
    // The defaults are one and the same run of pieces for every kind of post
    // and notification.
    for (const each of POST_KINDS) assert.equal(spokenText(each, postFields(attr)), expected, `${name} as ${each}`);
  }
});

test('names and dates in the templates follow the settings', () => {
  const date = new Date(2026, 2, 5, 7, 4).toISOString();
  state.nameDisplayFormat = 'nameAndHandle';
  state.dateFormat = 'exact';
  useTemplates({ post: '{tempo} | {autor} | @{handle} | {citado}' });
  try {
    const attr = attrOf({ ...base, 'created-at': date, 'quote-uri': 'at://q', 'quote-author-handle': 'alice.test',
      'quote-text': 'Oi' });
    assert.equal(spokenSummary(attr), `Bob Barbosa (@bob.test), 5 de março de 2026 às 07:04: Olá Citando @alice.test: Oi${
      METRICS}`);
    const plain = attrOf({ ...base, 'created-at': date });
    assert.equal(spokenSummary(plain), '5 de março de 2026 às 07:04 | Bob Barbosa (@bob.test) | @bob.test | ');
  } finally {
    state.nameDisplayFormat = 'name';
    state.dateFormat = 'relative';
    useTemplates({});
  }
});

test('a changed template speaks its kind only, with the values it names', () => {
  state.nameDisplayFormat = 'name';
  useTemplates({
    post: '{autor} disse {texto}. {curtidas} curtidas, {respostas} respostas, {reposts} reposts.',
    repost: '{repostado_por} repostou {autor}: {texto}',
    reply: '{autor} respondeu a {resposta_a} ({thread_de}): {texto}',
    notificationLike: '{autor} {acao}. Post: {texto_do_post}',
  });
  try {
    const cases = [
      [{}, 'Bob Barbosa disse Olá. 2 curtidas, 0 respostas, 1 reposts.'],
      [{ 'reposted-by': 'Carol' }, 'Carol repostou Bob Barbosa: Olá'],
      [{ 'reply-to': 'alice.test', 'root-author': 'carol.test' }, 'Bob Barbosa respondeu a alice.test (carol.test): Olá'],
      [{ 'notification-reason': 'like', text: 'curtiu seu post: Olá', 'notification-action': 'curtiu seu post',
        'notification-post-text': 'Olá' }, 'Bob Barbosa curtiu seu post. Post: Olá'],
      // A kind left alone keeps its default.
      [{ 'quote-uri': 'at://q', 'quote-text': 'Oi' }, `Bob Barbosa: Olá Citando Oi${METRICS}`],
      [{ 'notification-reason': 'follow', text: 'começou a seguir você.' }, `Bob Barbosa: começou a seguir você.${METRICS}`],
    ];
    for (const [extra, expected] of cases) assert.equal(spokenSummary(attrOf({ ...base, ...extra })), expected);
  } finally {
    useTemplates({});
  }
});

test('a post hidden by a muted word says its warning whatever the template', () => {
  const attributes = { ...base, 'muted-word': 'Olá' };
  const element = {
    getAttribute: (name) => attributes[name.replace(/^data-/, '')] ?? null,
    hasAttribute: (name) => name.replace(/^data-/, '') in attributes,
  };
  useTemplates({ post: '{autor}: {texto}' });
  try {
    assert.equal(buildSpokenSummary(element), 'Post ocultado por conter uma palavra silenciada (Olá).');
  } finally {
    useTemplates({});
  }
});

test('chat items and profiles: the defaults as they always were, and changed templates', () => {
  const convo = { members: ' eu.test ana.test ', lastMessage: 'oi', unreadCount: 3 };
  const message = { sender: 'Ana', text: 'sim', replyToMessageText: 'vamos?' };
  const profile = { nome: 'Ana', handle: 'ana.test', descricao: 'Leitora.\nEscritora.' };
  const defaults = [
    ['chatConversation', conversationFields(convo), 'Conversa com eu.test ana.test. oi. 3 não lidas'],
    ['chatConversation', conversationFields({ ...convo, muted: true }), 'Conversa com eu.test ana.test. oi. Silenciada'],
    ['chatMessage', messageFields(message, 'há 2 minutos'), 'Respondendo a mensagem: vamos?, Ana, há 2 minutos: sim'],
    ['chatMessage', messageFields({ sender: '', text: 'oi' }, 'agora mesmo'), 'oi'],
    ['chatMessage', messageFields({ ...message, reactions: '❤️ de bob.test, 👍 de Você' }, ''),
      'Respondendo a mensagem: vamos?, Ana: sim. Reações: ❤️ de bob.test, 👍 de Você'],
    ['profile', profile, 'Perfil: Ana. Leitora. Escritora.'],
    ['profile', { nome: 'ana.test', handle: 'ana.test', descricao: '' }, 'Perfil: ana.test. '],
  ];
  for (const [kind, fields, expected] of defaults) assert.equal(spokenText(kind, fields), expected, expected);

  useTemplates({
    chatConversation: '{participantes}: {nao_lidas} não lidas. {ultima_mensagem}',
    chatMessage: '{remetente} ({tempo}): {texto}. Em resposta a: {mensagem_respondida}. {reacoes}',
    profile: '{nome}, @{handle}. {descricao}',
  });
  try {
    const changed = [
      ['chatConversation', conversationFields(convo), 'eu.test ana.test: 3 não lidas. oi'],
      ['chatMessage', messageFields(message, 'há 2 minutos'), 'Ana (há 2 minutos): sim. Em resposta a: vamos?. '],
      ['chatMessage', messageFields({ ...message, reactions: '😂 de Ana' }, 'há 2 minutos'),
        'Ana (há 2 minutos): sim. Em resposta a: vamos?. 😂 de Ana'],
      ['profile', profile, 'Ana, @ana.test. Leitora. Escritora.'],
    ];
    for (const [kind, fields, expected] of changed) assert.equal(spokenText(kind, fields), expected, expected);
  } finally {
    useTemplates({});
  }
});

test('{sem_descricao} says when a post\'s pictures have no description, and is empty otherwise', () => {
  const fieldsOf = (attributes) => postFields((name) => attributes[name] ?? null);
  assert.equal(fieldsOf({ text: 'oi', 'missing-alt': 'true' }).sem_descricao, ' [Imagens sem descrição]');
  assert.equal(fieldsOf({ text: 'oi', 'has-image': 'true', alts: 'um gato' }).sem_descricao, '');
  assert.equal(renderTemplate('{texto}{sem_descricao}', fieldsOf({ text: 'oi', 'missing-alt': 'true' })),
    'oi [Imagens sem descrição]');
  assert.equal(validateTemplate('post', '{texto}{sem_descricao}'), null);
});

test('the picture counts and caption languages are fields of their own', () => {
  const fieldsOf = (attributes) => postFields((name) => attributes[name] ?? null);
  const cases = [
    // attributes, {num_imagens}, {imagens_sem_descricao}, {legendas}
    [{}, '', '', ''],
    [{ 'image-count': '3', 'images-without-alt': '2' }, '3', '2', ''],
    [{ 'image-count': '1', 'images-without-alt': '0' }, '1', '0', ''],
    [{ 'has-video': 'true', 'video-captions': 'pt-BR,es' }, '', '', 'português (Brasil), espanhol'],
    // a code that names no language is said as it came
    [{ 'has-video': 'true', 'video-captions': 'xx-<b>,de' }, '', '', 'xx-<b>, alemão'],
  ];
  for (const [attributes, count, withoutAlt, captions] of cases) {
    const fields = fieldsOf(attributes);
    assert.deepEqual([fields.num_imagens, fields.imagens_sem_descricao, fields.legendas], [count, withoutAlt, captions],
      JSON.stringify(attributes));
  }
  assert.equal(renderTemplate('{texto} ({num_imagens} fotos, {imagens_sem_descricao} sem descrição)',
    fieldsOf({ text: 'oi', 'image-count': '2', 'images-without-alt': '1' })), 'oi (2 fotos, 1 sem descrição)');
});
