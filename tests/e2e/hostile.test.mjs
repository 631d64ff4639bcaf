// Hostile content from strangers on every surface of the real window,
// signed in as the seeded victim (tests/net/lib/hostile_seed.mjs): the
// timeline's posts and link cards, the notifications, a stranger's profile
// with its lists and starter packs, the saved feeds, a list's members, the
// conversation, people search, and link cards the composer fetches from
// hostile pages. Everywhere: nothing of the markup runs (it would set
// window.__pwned) or becomes an element, no link leads anywhere but to a
// web address, the window stays on the app's page, the texts are shown as
// text, and what an item says is one line without formatting characters
// that would reorder it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { localNetwork } from './lib/fixtures.mjs';
import { politeText, signedInApp } from './lib/session.mjs';
import * as corpus from '../net/lib/hostile_corpus.mjs';

// What a screen reader must not be handed: control characters and line
// breaks, bidirectional formatting, invisible zero-width characters.
const UNSPOKEN = /[\p{Cc}\u2028\u2029\u061C\u200B\u200E\u200F\u202A-\u202E\u2060\u2066-\u2069\uFEFF]/u;
// How the corpus' texts read as one line.
const BIDI_SPOKEN = 'arquivo gpj.exe e isolado zero';
const CONTROLS_SPOKEN = 'linha 1 linha 2 linha 3 tab sino [31mvermelho fim';

function hostile() {
  const network = localNetwork();
  if (!network.hostile) throw new Error('the network lacks the hostile seed (node tests/net/lib/hostile_seed.mjs)');
  return network.hostile;
}

// Before the login: every uncaught error in the page is kept.
const keepErrors = (app) => app.execute(`window.__errors = [];
  window.addEventListener('error', (event) => window.__errors.push(String(event.message)));`);

async function victimApp(t) {
  const { victim } = hostile().accounts;
  const session = await signedInApp(t, { user: victim, before: keepErrors });
  const page = await session.app.execute('return location.href');
  assert.match(page, /^lumo:\/\/app\//);
  return { ...session, page };
}

// Under `selector`: elements the texts would have made (scripts, pictures
// with src "x", SVG, frames), any on* attribute, any address that is not a
// web address; and whether anything ran, failed or navigated.
const damage = (app, selector) => app.execute(`const root = document.querySelector(arguments[0]);
  const nodes = root ? [...root.querySelectorAll('*')] : [];
  const injected = nodes.filter((node) => ['SCRIPT', 'SVG', 'IFRAME', 'OBJECT', 'EMBED'].includes(node.tagName.toUpperCase())
    || (node.tagName === 'IMG' && node.getAttribute('src') === 'x')
    || [...node.attributes].some((attribute) => attribute.name.toLowerCase().startsWith('on'))
    || ['href', 'src', 'action', 'formaction'].some((name) => node.hasAttribute(name)
      && !/^https?:\\/\\//i.test(node.getAttribute(name).trim())));
  return { found: !!root, pwned: window.__pwned ?? null, errors: window.__errors, page: location.href,
    injected: injected.map((node) => node.outerHTML.slice(0, 100)) };`, selector);

async function assertUnharmed(app, page, selector) {
  assert.deepEqual(await damage(app, selector), { found: true, pwned: null, errors: [], page, injected: [] }, selector);
}

// The menu items under `selector`: what each says and shows.
const itemsUnder = (app, selector) => app.execute(`return [...document.querySelectorAll(arguments[0])]
  .map((item) => ({ uri: item.getAttribute('data-uri'), label: item.getAttribute('aria-label') ?? '', shown: item.textContent }));`,
selector);

// Every item says one line; `expected` is [what it shows, what it says (a
// text it holds, or a pattern)] for some of them, each found in one item.
function assertItems(items, expected, where) {
  assert.ok(items.length > 0, `${where}: no items`);
  for (const { label } of items) {
    assert.doesNotMatch(label, UNSPOKEN, `${where}: ${JSON.stringify(label.slice(0, 200))}`);
  }
  for (const [shown, said] of expected) {
    const says = (label) => (said instanceof RegExp ? said.test(label) : label.includes(said));
    assert.ok(items.some((item) => item.shown.includes(shown) && says(item.label)),
      `${where}: no item shows ${JSON.stringify(shown)} and says ${JSON.stringify(said)}; they say `
      + JSON.stringify(items.map(({ label }) => label.slice(0, 300))));
  }
}

test('timeline: markup, entities, overrides, controls, script addresses and link cards are text; the long card is reached with J', async (t) => {
  const { posts } = hostile();
  const { app, page } = await victimApp(t);
  const items = await itemsUnder(app, '#feed-items > .post-item');
  const item = (name) => items.find(({ uri }) => uri === posts[name].uri);
  for (const name of ['markup', 'entities', 'bidi', 'controls', 'links', 'card', 'longCard', 'mention', 'quote']) {
    assert.ok(item(name), `the timeline lacks ${name}`);
  }
  assertItems(items, [
    [corpus.MARKUP_TEXT, corpus.MARKUP_TEXT],
    [corpus.ENTITIES_TEXT, corpus.ENTITIES_TEXT],
    [corpus.BIDI_TEXT, `Direção: ${BIDI_SPOKEN} fim`],
    [corpus.CONTROLS_TEXT, `Controles: ${CONTROLS_SPOKEN} fim`],
    [corpus.LINKS_TEXT, corpus.LINKS_TEXT],
    [corpus.CARD_TITLE, `Thumbnail: Cartão ${corpus.IMAGE} ${BIDI_SPOKEN} - Descrição ${corpus.SCRIPT} ${corpus.ENTITIES} ${CONTROLS_SPOKEN}`],
    [corpus.LONG_TEXT, `Thumbnail: Descrição de 10.000 caracteres - ${corpus.LONG_TEXT}`],
    [corpus.MARKUP_TEXT, `@victim.test ${corpus.MARKUP_TEXT}`],
    [corpus.DISPLAY_NAME, `<img src=x onerror="window.__pwned='name'">Intruso`],
  ], 'timeline');
  await assertUnharmed(app, page, '#feed-items');

  // J from the top reaches the post with the 10,000-character card.
  await app.execute("document.querySelector('#feed-items > .post-item').focus();");
  const longCard = posts.longCard.uri;
  for (let presses = 0; presses < items.length; presses++) {
    if (await app.execute("return document.activeElement.getAttribute('data-uri')") === longCard) break;
    await app.press('j');
  }
  assert.equal(await app.execute("return document.activeElement.getAttribute('data-uri')"), longCard);
  await assertUnharmed(app, page, '#feed-items');
});

test('notifications from a markup name and from a name that reads as a handle', async (t) => {
  const { app, page } = await victimApp(t);
  await app.press('Alt+2');
  await app.waitFor(`${politeText}.endsWith(' notificações carregadas.')`, { timeout: 30000, what: 'the notifications' });
  const items = await itemsUnder(app, '#notif-items > .post-item');
  assertItems(items, [
    [corpus.DISPLAY_NAME, /^<img src=x onerror="window\.__pwned='name'">Intruso, [^:]+: começou a seguir você\./],
    [corpus.HANDLE_LIKE_NAME, /^@alice\.test, [^:]+: começou a seguir você\./],
    [corpus.HANDLE_LIKE_NAME, /^@alice\.test e <img src=x onerror="window\.__pwned='name'">Intruso, [^:]+: curtiram seu post/],
    [corpus.MARKUP_TEXT, `mencionou você: @victim.test ${corpus.MARKUP_TEXT}`],
    [corpus.CONTROLS, `respondeu ao seu post: Resposta: ${CONTROLS_SPOKEN}`],
    [corpus.BIDI, `citou seu post: Citação: ${BIDI_SPOKEN}`],
  ], 'notifications');
  await assertUnharmed(app, page, '#notif-items');
});

test("a stranger's profile header, lists and starter packs", async (t) => {
  const { accounts } = hostile();
  const { app, page } = await victimApp(t);
  await app.press('Ctrl+Shift+P');
  await app.waitFor("document.activeElement.id === 'direct-profile-input'");
  await app.type(await app.find('#direct-profile-input'), accounts.intruder.handle);
  await app.execute("document.getElementById('a11y-announcer').textContent = '';");
  await app.press('Enter');
  const loaded = async () => assert.match(
    await app.waitFor(`${politeText}.startsWith('Perfil carregado') && ${politeText}`, { timeout: 30000, what: 'the profile' }),
    /^Perfil carregado com [1-9]\d* itens interativos\.$/);
  await loaded();
  assertItems(await itemsUnder(app, '#panel-profile .profile-header'), [[
    corpus.DESCRIPTION,
    `<img src=x onerror="window.__pwned='name'">Intruso (@intruder.test). Segue você. Bio: ${corpus.SCRIPT} ${corpus.ENTITIES} ${BIDI_SPOKEN} . 1 Seguidores`,
  ]], 'profile header');
  await assertUnharmed(app, page, '#panel-profile');

  for (const [tab, shown, said] of [
    ['ptab-lists', corpus.LIST_NAME, `Lista: ${corpus.LIST_NAME}. Lista: ${corpus.IMAGE} ${corpus.ENTITIES}`],
    ['ptab-packs', corpus.STARTER_PACK_NAME, `Pacote Inicial: ${corpus.STARTER_PACK_NAME}. Pacote: ${corpus.SCRIPT} ${CONTROLS_SPOKEN}`],
  ]) {
    await app.execute("document.getElementById('a11y-announcer').textContent = '';");
    await app.click(await app.find(`#${tab}`));
    await loaded();
    assertItems(await itemsUnder(app, '#profile-content [role="menuitem"]'), [[shown, said]], tab);
    await assertUnharmed(app, page, '#panel-profile');
  }
});

test("the saved stranger's feed, and the members of a list of strangers in the profiles dialog", async (t) => {
  const { app, page } = await victimApp(t);
  await app.press('Alt+5');
  await app.waitFor(`${politeText} === '2 feeds disponíveis.'`, { timeout: 30000, what: 'the saved feeds' });
  assertItems(await itemsUnder(app, '#feed-list [role="menuitem"]'), [
    ['<b>Feed</b>\u202E&amp;', '<b>Feed</b>&amp; Fixado. Criado por: @intruder.test'],
  ], 'saved feeds');
  await assertUnharmed(app, page, '#feed-list');

  await app.press('Alt+l');
  await app.waitFor("document.querySelector('#lists-items-container .btn-view-list-members')", { timeout: 30000 });
  await app.click(await app.find('#lists-items-container .btn-view-list-members'));
  await app.waitFor("document.getElementById('profiles-list-modal').open", { timeout: 15000, what: 'the members' });
  assert.equal(await app.execute("return document.getElementById('profiles-list-title').textContent"),
    'Membros da Lista "Estranhos"');
  // One item per member: an override in a name does not turn the handle
  // after it around.
  assertItems(await itemsUnder(app, '#profiles-list-container [role="menuitem"]'), [
    ['@intruder.test', `Perfil: <img src=x onerror="window.__pwned='name'">Intruso, @intruder.test`],
    ['@impostor.test', 'Perfil: @alice.test, @impostor.test'],
  ], 'list members');
  await assertUnharmed(app, page, '#profiles-list-container');
});

test('the conversation with a stranger: the list and every message', async (t) => {
  const { app, page } = await victimApp(t);
  await app.press('Alt+4');
  await app.waitFor(`${politeText}.endsWith(' chats carregados.')`, { timeout: 30000, what: 'the conversations' });
  assertItems(await itemsUnder(app, '#chat-list .chat-convo'), [
    ['nulo', `Conversa com intruder.test victim.test. Chat: ${CONTROLS_SPOKEN} nulo`],
  ], 'conversations');
  await assertUnharmed(app, page, '#chat-list');

  await app.press('j', 'Enter');
  await app.waitFor("document.querySelectorAll('#chat-messages > .post-item').length === 3", { timeout: 30000 });
  assertItems(await itemsUnder(app, '#chat-messages > .post-item'), [
    [corpus.CHAT_MESSAGES[0], corpus.CHAT_MESSAGES[0]],
    [corpus.CHAT_MESSAGES[1], `Chat: ${corpus.ENTITIES} ${BIDI_SPOKEN}`],
    [corpus.CHAT_MESSAGES[2], `Chat: ${CONTROLS_SPOKEN} nulo`],
  ], 'messages');
  await assertUnharmed(app, page, '#chat-list');
});

test('people search finds the strangers by their names as text', async (t) => {
  const { app, page } = await victimApp(t);
  await app.press('Ctrl+f');
  await app.waitFor("document.activeElement.id === 'search-input'");
  await app.type(await app.find('#search-input'), 'intruder');
  await app.execute("document.getElementById('search-type-profiles').checked = true;");
  await app.press('Enter');
  await app.waitFor("document.querySelector('#search-results .profile-result')", { timeout: 30000, what: 'the people found' });
  assertItems(await itemsUnder(app, '#search-results .profile-result'), [
    [corpus.DESCRIPTION, `Perfil: <img src=x onerror="window.__pwned='name'">Intruso. Bio: ${corpus.SCRIPT} ${corpus.ENTITIES} ${BIDI_SPOKEN}`],
  ], 'people found');
  await assertUnharmed(app, page, '#search-results');
});

// The corpus' link-card pages on loopback, served here: the running network
// serves only the pages it started with.
async function hostilePages(t) {
  const server = http.createServer((request, response) => {
    const body = corpus.LINK_PAGES[new URL(request.url, 'http://x').pathname];
    response.writeHead(body ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(body ?? 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }));
  return `http://127.0.0.1:${server.address().port}`;
}

test('link cards the composer fetches from hostile pages: markup, invalid UTF-8, 10,000 characters', async (t) => {
  const base = await hostilePages(t);
  const { app, page } = await victimApp(t);
  const isOpen = "document.getElementById('compose-modal').open";
  const cases = [
    ['/hostile-markup', (title) => title === `Título ${corpus.IMAGE} ${corpus.SCRIPT}`],
    // Each invalid sequence is one or more U+FFFD.
    ['/hostile-invalid-utf8', (title) => /^Inválido [\uFFFD ]*\uFFFD[\uFFFD ]* fim$/u.test(title)],
    ['/hostile-long', (title) => title === `Longo ${corpus.LONG_TEXT}`],
  ];
  for (const [path, expected] of cases) {
    await app.execute('document.body.focus()');
    await app.press('n');
    await app.waitFor(isOpen);
    await app.execute("document.getElementById('a11y-announcer').textContent = '';");
    await app.type(await app.find('#post-text'), `Veja ${base}${path}`);
    const said = await app.waitFor(`${politeText}.startsWith('Cartão do link carregado: ') && ${politeText}`,
      { timeout: 20000, what: `the card of ${path}` });
    const title = await app.execute("return document.querySelector('#compose-link-preview .link-preview-title').textContent");
    assert.ok(expected(title), `${path}: ${JSON.stringify(title.slice(0, 200))}`);
    assert.equal(said, `Cartão do link carregado: ${title}`);
    assert.doesNotMatch(said, UNSPOKEN);
    await assertUnharmed(app, page, '#compose-link-preview');
    // With something written, Esc asks about a draft first.
    await app.press('Esc');
    await app.waitFor("document.getElementById('dialog-discard-draft')");
    await app.click(await app.find('#dialog-discard-draft'));
    await app.waitFor(`!${isOpen}`);
  }
});
