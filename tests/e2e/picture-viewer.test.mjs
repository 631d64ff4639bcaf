// The picture viewer in the real window, over the seeded posts with
// pictures: it opens on the post's first picture, full size; the arrows and
// Page Up/Down move between the pictures (the focus moves to the picture's
// menu item, whose label the screen reader says); + - and 0 zoom and fit;
// C and I turn high contrast and inverted colours on and off, and they stay
// from picture to picture; Esc gives the focus back to the post. Keys are
// pressed through WebDriver.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { xrpc } from './lib/accounts.mjs';
import { inPage, recordSpeech, signedInApp, spoken } from './lib/session.mjs';

// WebDriver's codes for Page Up and Page Down.
const PAGE_UP = '\uE00E';
const PAGE_DOWN = '\uE00F';

// No poll speaks over the test.
const QUIET = { env: { LUMO_POLL_SECONDS: '86400' } };

// The post's pictures as the AppView gives them: [{ fullsize, alt }].
async function picturesOf(network, uri) {
  const answer = await xrpc(network.appView, 'app.bsky.feed.getPosts', { query: { uris: uri } });
  return answer.posts[0].embed.images.map(({ fullsize, alt }) => ({ fullsize, alt }));
}

// Focuses the timeline's item of `uri` and opens the viewer on it with Z.
async function openViewer(app, uri) {
  await inPage(app, `[...document.querySelectorAll('#feed-items > .post-item')]
    .find((each) => each.getAttribute('data-uri') === args[0]).focus();`, uri);
  await app.press('z');
}

// What the viewer shows and what holds the focus.
function viewer(app) {
  return app.execute(`const dialog = document.getElementById('picture-viewer-modal');
    const focused = document.activeElement;
    const img = focused.querySelector('img');
    const box = (node) => { const { width, height, left, top, right, bottom } = node.getBoundingClientRect(); return { width, height, left, top, right, bottom }; };
    return {
      open: dialog.open,
      focusedRole: focused.getAttribute('role'),
      inMenu: focused.parentElement?.getAttribute('role') === 'menu' && dialog.contains(focused),
      label: focused.getAttribute('aria-label'),
      src: img?.getAttribute('src') ?? null,
      alt: img?.getAttribute('alt') ?? null,
      description: document.getElementById('picture-viewer-description').textContent,
      position: document.getElementById('picture-viewer-position').textContent,
      shown: [...dialog.querySelectorAll('[role="menuitem"]')].filter((item) => item.getClientRects().length > 0).length,
      filter: img ? getComputedStyle(img).filter : null,
      natural: img ? { width: img.naturalWidth, height: img.naturalHeight } : null,
      picture: img ? box(img) : null,
      frame: box(focused),
      scrolls: focused.scrollWidth > focused.clientWidth || focused.scrollHeight > focused.clientHeight,
      scrollTop: focused.scrollTop,
      dialog: box(dialog),
      window: { width: innerWidth, height: innerHeight },
    };`);
}

// Presses `key` and waits until `words` are said after it.
async function pressAndHear(app, key, words) {
  const before = (await spoken(app)).length;
  await app.press(key);
  await app.waitFor(`window.__spoken.slice(${before}).includes(${JSON.stringify(words)})`, { what: `"${words}" after ${key}` });
}

const within = (inner, outer) => inner.left >= outer.left - 0.5 && inner.top >= outer.top - 0.5
  && inner.right <= outer.right + 0.5 && inner.bottom <= outer.bottom + 0.5;

test('the viewer walks the pictures one at a time, says each, keeps its modes and gives the focus back to the post', async (t) => {
  const { app, network } = await signedInApp(t, QUIET);
  const uri = network.posts.imagesFour.uri;
  const pictures = await picturesOf(network, uri);
  assert.equal(pictures.length, 4);
  await recordSpeech(app);
  await openViewer(app, uri);
  await app.waitFor("document.getElementById('picture-viewer-modal').open");

  const first = await viewer(app);
  assert.equal(first.focusedRole, 'menuitem');
  assert.ok(first.inMenu, 'the picture is an item of a menu in the dialog');
  assert.equal(first.shown, 1, 'one picture at a time');
  assert.ok(first.dialog.width >= 0.9 * first.window.width && first.dialog.height >= 0.9 * first.window.height,
    `the dialog takes nearly the whole window: ${JSON.stringify(first)}`);

  // [key, the picture then on show (1 to 4), what is said when it stays]
  const walk = [
    [null, 1],
    ['Left', 1, 'Primeira imagem.'],
    ['Right', 2],
    ['Right', 3],
    ['Right', 4],
    ['Right', 4, 'Última imagem.'],
    [PAGE_UP, 3],
    [PAGE_UP, 2],
    [PAGE_DOWN, 3],
  ];
  for (const [key, number, refusal] of walk) {
    if (refusal) await pressAndHear(app, key, refusal);
    else if (key) await app.press(key);
    const { fullsize, alt } = pictures[number - 1];
    const position = `Imagem ${number} de 4`;
    await app.waitFor(`document.activeElement.getAttribute('aria-label')?.startsWith(${JSON.stringify(`${position}:`)})`,
      { what: `picture ${number} focused after ${key}` });
    const seen = await viewer(app);
    assert.deepEqual({ label: seen.label, src: seen.src, alt: seen.alt, description: seen.description, position: seen.position, shown: seen.shown }, {
      label: `${position}: ${alt || 'sem descrição'}`,
      src: fullsize,
      alt: alt || 'Imagem sem descrição',
      description: alt || 'Imagem sem descrição',
      position,
      shown: 1,
    }, `after ${key}`);
  }
  assert.equal(pictures[2].alt, '', 'the third picture has no description');

  // The modes, each said, stay on the next picture.
  const modes = [
    ['c', 'Alto contraste ligado.', 'contrast(2)'],
    ['i', 'Cores invertidas ligadas.', 'contrast(2) invert(1)'],
    ['Right', null, 'contrast(2) invert(1)'],
    ['c', 'Alto contraste desligado.', 'invert(1)'],
    ['Left', null, 'invert(1)'],
    ['i', 'Cores invertidas desligadas.', 'none'],
  ];
  for (const [key, words, filter] of modes) {
    if (words) await pressAndHear(app, key, words);
    else await app.press(key);
    assert.equal((await viewer(app)).filter, filter, `filter after ${key}`);
  }

  // Esc closes; the post it was opened from has the focus again.
  await app.press('Esc');
  await app.waitFor("!document.getElementById('picture-viewer-modal').open");
  await app.waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(uri)}`,
    { what: 'the post focused again' });
});

test('zoom steps from the natural size between a quarter and eight times, fitting puts the picture back in the window', async (t) => {
  const { app, network } = await signedInApp(t, QUIET);
  const uri = network.posts.imagesWithAlt.uri;
  await recordSpeech(app);
  await openViewer(app, uri);
  await app.waitFor("document.getElementById('picture-viewer-modal').open && document.activeElement.querySelector('img')?.complete");
  const fitted = await viewer(app);
  assert.ok(within(fitted.picture, fitted.frame), `fitted at first: ${JSON.stringify(fitted)}`);
  const fit = fitted.picture.width / fitted.natural.width;

  // [key, times, the zoom then: a share of the natural size, or what it is
  // of the fitted size; null when fitted]
  const steps = [
    ['+', 1, (f) => f * 1.25],
    ['-', 1, (f) => f],
    ['-', 1, (f) => f / 1.25],
    ['=', 1, (f) => f],
    ['+', 12, 8],
    ['+', 1, 8],
    ['0', 1, null],
    ['-', 12, 0.25],
    ['-', 1, 0.25],
  ];
  for (const [key, times, zoom] of steps) {
    const scale = typeof zoom === 'function' ? zoom(fit) : zoom;
    for (let i = 1; i < times; i += 1) await app.press(key);
    await pressAndHear(app, key, scale === null ? 'Ajustado à janela' : `Zoom ${Math.round(scale * 100)}%`);
    const seen = await viewer(app);
    const width = fitted.natural.width * (scale ?? fit);
    assert.ok(Math.abs(seen.picture.width - width) <= 1, `${key} ×${times}: ${seen.picture.width} wide, not ${width}`);
    if (scale === 8) {
      assert.ok(seen.scrolls, 'a picture larger than the window scrolls in its frame');
      // Down scrolls it (it does not leave the picture).
      await app.press('Down');
      await app.waitFor(`document.activeElement.scrollTop > ${seen.scrollTop}`, { what: 'the picture scrolled down' });
      assert.equal((await viewer(app)).label, fitted.label);
    }
    if (scale === null) assert.ok(within(seen.picture, seen.frame) && !seen.scrolls, `fitted again: ${JSON.stringify(seen)}`);
  }
  await app.press('Esc');
  await app.waitFor(`!document.getElementById('picture-viewer-modal').open && document.activeElement.getAttribute('data-uri') === ${JSON.stringify(uri)}`,
    { what: 'the viewer closed and the post focused' });

  // A post without pictures opens nothing and says so.
  await openViewer(app, network.posts.richText.uri);
  await app.waitFor(`window.__spoken.includes('Este post não tem imagens.')`);
  assert.equal(await app.execute("return document.getElementById('picture-viewer-modal').open"), false);
});

test('a reload while the viewer is open replaces the post: Esc focuses the list\'s item for it', async (t) => {
  const { app, network } = await signedInApp(t, QUIET);
  const uri = network.posts.imagesWithoutAlt.uri;
  await openViewer(app, uri);
  await app.waitFor("document.getElementById('picture-viewer-modal').open");
  assert.equal((await viewer(app)).label, 'Imagem 1 de 1: sem descrição');
  await app.execute('window.__openedFrom = [...document.querySelectorAll(\'#feed-items > .post-item\')].find((each) => each.getAttribute(\'data-uri\') === arguments[0]);', uri);
  // F5 is the page's own key, and still acts with the viewer open.
  await recordSpeech(app);
  await app.press('F5');
  await app.waitFor("window.__spoken.some((line) => line.startsWith('Feed carregado com '))", { what: 'the timeline reloaded' });
  assert.equal(await app.execute('return window.__openedFrom.isConnected'), false, 'the reload replaced the post item');
  await app.press('Esc');
  await app.waitFor("!document.getElementById('picture-viewer-modal').open");
  const focused = await inPage(app, `const item = document.activeElement;
    return { same: item === shownList().focused, uri: item.getAttribute('data-uri'), connected: item.isConnected };`);
  assert.deepEqual(focused, { same: true, uri, connected: true });
});
