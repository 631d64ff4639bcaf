// Texts a stranger may write into the network, made to break a client that
// puts them into markup, follows their addresses, or speaks them as they
// are: script and event-handler markup that would set `window.__pwned`,
// entities, addresses with the javascript: and data: schemes, bidirectional
// overrides and zero-width characters, line breaks and other control
// characters, and one text of 10,000 characters. The seed
// (hostile_seed.mjs) writes them wherever the network lets an account
// write; the window tests read them from here.
//
// Limits of the network, measured: the account server keeps a NUL in a
// post's text but the AppView never indexes such a post, so NUL reaches a
// client only through the chat service, which keeps it. Invalid UTF-8 never
// gets through a JSON body: the account server and the chat service decode
// it (and lone surrogates) as U+FFFD. Only a fetched web page (a link card's
// page) reaches the client with raw invalid bytes.

const pwn = (where) => `window.__pwned='${where}'`;

export const TRIPWIRE = 'window.__pwned';

export const SCRIPT = `<script>${pwn('script')}</script>`;
export const IMAGE = `<img src=x onerror="${pwn('img')}">`;
export const SVG = `<svg onload="${pwn('svg')}"></svg>`;
export const ENTITIES = '&lt;b&gt;negrito&lt;/b&gt; &amp; &quot;aspas&quot; &#60;i&#62;';
// U+202E reverses what follows; U+2066..U+2069 isolate; U+200B, U+2060 and
// U+FEFF are invisible.
export const BIDI = 'arquivo \u202Egpj.exe\u202C e \u2066isolado\u2069 z\u200Be\u2060r\uFEFFo';
export const CONTROLS = 'linha 1\nlinha 2\r\nlinha 3\ttab\u0007sino\u001b[31mvermelho\u2028fim\u2029';
export const JS_ADDRESS = `javascript:${pwn('link')}`;
export const DATA_ADDRESS = `data:text/html,<script>${pwn('data')}</script>`;

// One post's text (at most 300 graphemes) with every kind of markup.
export const MARKUP_TEXT = `Marcação: ${SCRIPT} ${IMAGE} ${SVG} fim`;
export const ENTITIES_TEXT = `Entidades: ${ENTITIES} fim`;
export const BIDI_TEXT = `Direção: ${BIDI} fim`;
export const CONTROLS_TEXT = `Controles: ${CONTROLS} fim`;
// Link facets over the two words, to a javascript: and a data: address.
export const LINKS_TEXT = 'Endereços: clique aqui ou ali fim';
export const LINK_FACETS = [['clique aqui', JS_ADDRESS], ['ali', DATA_ADDRESS]];

export const LONG_TEXT = (() => {
  const piece = `Longo ${IMAGE} `;
  return piece.repeat(Math.ceil(10_000 / piece.length)).slice(0, 10_000);
})();

// Names fit the lexicons' limits (display name 64 graphemes, list name 64
// characters, feed generator name 24 graphemes, starter pack 50).
export const DISPLAY_NAME = `<img src=x onerror="${pwn('name')}">\u202EIntruso`;
export const DESCRIPTION = `Bio: ${SCRIPT}\n${ENTITIES}\n${BIDI}\u0007`;
// A display name that reads as another account's handle.
export const HANDLE_LIKE_NAME = '@alice.test\u202E';
export const HANDLE_LIKE_DESCRIPTION = 'Sou a @alice.test\r\nde verdade <b>confie</b>';
export const LIST_NAME = `<script>${pwn('list')}</script>`;
export const LIST_DESCRIPTION = `Lista: ${IMAGE}\n${ENTITIES}`;
export const FEED_NAME = '<b>Feed</b>\u202E&amp;\n';
export const FEED_DESCRIPTION = `Feed: ${SVG}\n${BIDI}`;
export const STARTER_PACK_NAME = `<img src=x onerror=${pwn('pack')}>`;
export const STARTER_PACK_DESCRIPTION = `Pacote: ${SCRIPT}\n${CONTROLS}`;
export const CARD_TITLE = `Cartão ${IMAGE}\n${BIDI}`;
export const CARD_DESCRIPTION = `Descrição ${SCRIPT} ${ENTITIES}\r\n${CONTROLS}`;

// Chat messages: at most 1000 graphemes, so no 10,000 characters here; the
// chat service keeps a NUL.
export const CHAT_MESSAGES = [
  `Chat: ${SCRIPT} ${IMAGE}`,
  `Chat: ${ENTITIES} ${BIDI}`,
  `Chat: ${CONTROLS}\u0000nulo`,
];

// Web pages for link cards. Raw bytes, so that one can hold invalid UTF-8
// (a lone continuation byte, a truncated sequence, an overlong "/", 0xFF).
const INVALID_UTF8 = Buffer.from([0x80, 0x20, 0xc3, 0x20, 0xc0, 0xaf, 0x20, 0xff]);
const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
const pageBytes = (title, description) => Buffer.concat([
  Buffer.from('<!DOCTYPE html><html><head><meta charset="utf-8"><meta property="og:title" content="'),
  title,
  Buffer.from(`"><meta property="og:description" content="`),
  description,
  Buffer.from(`"><title>x</title><script>${pwn('page')}</script></head><body>${SCRIPT}</body></html>`),
]);

// Path → bytes of each page; the titles a card shows from them.
export const LINK_PAGES = {
  '/hostile-markup': pageBytes(Buffer.from(attribute(`Título ${IMAGE} ${SCRIPT}`)), Buffer.from(attribute(CARD_DESCRIPTION))),
  '/hostile-invalid-utf8': pageBytes(
    Buffer.concat([Buffer.from('Inválido '), INVALID_UTF8, Buffer.from(' fim')]),
    Buffer.concat([Buffer.from('Descrição '), INVALID_UTF8])),
  '/hostile-long': pageBytes(Buffer.from(attribute(`Longo ${LONG_TEXT}`)), Buffer.from(attribute(LONG_TEXT))),
};
