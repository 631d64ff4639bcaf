// Keys pressed as a keyboard presses them (XTest, through the AT-SPI
// registry) with Orca running at its default settings: every key that acts
// on a focused item reaches the page, J/K and the arrows speak the next and
// previous summaries, L likes and the new label is what is heard, a muted
// post speaks its cover until "Mostrar mesmo assim", and J behind the help
// dialog changes nothing. Run through tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount, xrpc } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

const MUTED_WORD = 'jabuticaba';
const MUTED_TEXT = `Hoje comi ${MUTED_WORD} no café.`;
const LIKED_TEXT = 'Minha postagem para curtir com a tecla L.';

let session = null;
let user = null;

const app = () => session.app;
const focusedLabel = () => app().execute("return document.activeElement.getAttribute('aria-label')");
const labelAt = (index) => app().execute(
  "return document.querySelectorAll('#feed-items > .post-item')[arguments[0]].getAttribute('aria-label')", index);
const focusedIndex = () => app().executeAsync(`const done = arguments[arguments.length - 1];
  import('./core/state.js').then(({ shownList }) => done(shownList().focusedIndex));`);

// Presses `keys` and waits until `expected` is heard after the press.
async function pressAndHear(keys, expected, timeout = 10000) {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys(...keys);
  return reader.speech.waitForSpeech(expected, { after: mark, timeout });
}

// Focuses the item at `index` by pressing "." (unless the first item has the
// focus already) then J, as a user would, and waits until its summary has
// been spoken.
async function goTo(index) {
  const at = await focusedIndex();
  if (at === index && await focusedLabel() === await labelAt(index)) return;
  const keys = at === 0 ? [] : ['period'];
  await pressAndHear([...keys, ...Array(index).fill('j')], await labelAt(index));
}

// A fresh account that follows alice, with a post hidden by its muted word
// and, newest and so first in the timeline, a post of its own to like; the
// app signed in to it, once for the file, when the first test needs it (the
// screen reader is started by the file's own hook first).
let signingIn = null;
const signedIn = () => (signingIn ??= signIn());

async function signIn() {
  user = await createAccount(network, 'keys');
  reader.speech.redact(user.password);
  await user.follow(network.accounts.find((each) => each.handle === 'alice.test').did);
  await user.setMutedWords([MUTED_WORD]);
  const muted = await user.post(MUTED_TEXT);
  const liked = await user.post(LIKED_TEXT);
  await user.waitForTimeline([muted.uri, liked.uri]);
  session = await startApp({ accountServer: network.accountServer });
  await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
  await fillLogin(app(), user.handle, user.password);
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys('Return');
  await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
  await reader.speech.waitForSpeech(await labelAt(0), { after: mark, timeout: 10000 });
}

after(async () => {
  await session?.stop();
});

// The XTest chord for a help key cell: ['Shift', 'L'] → 'shift+l',
// ['Ctrl', '1', { text }, '8'] → 'ctrl+1', ['Setas'] → 'Down' and 'Up',
// ['Alt', 'Seta Abaixo'] → 'alt+Down', ['Home'] → 'Home'.
const KEY_NAMES = {
  '.': 'period', 'Seta Esquerda': 'Left', 'Seta Direita': 'Right', 'Seta Acima': 'Up', 'Seta Abaixo': 'Down', Home: 'Home',
};
function chordsOf(keys) {
  const boxes = keys.filter((token) => typeof token === 'string');
  if (boxes[0] === 'Setas') return ['Down', 'Up'];
  const names = { Shift: 'shift', Ctrl: 'ctrl', Alt: 'alt' };
  const modifiers = boxes.filter((box) => box in names).map((box) => names[box]);
  const key = boxes.find((box) => !(box in names));
  return [[...modifiers, KEY_NAMES[key] ?? key.toLowerCase()].join('+')];
}

test('every key of the table that acts on a focused item reaches the page', { skip }, async () => {
  await signedIn();
  const rows = await app().executeAsync(`const done = arguments[arguments.length - 1];
    import('./keys/keys.js').then(({ KEY_TABLE }) => done(KEY_TABLE.filter((row) => row.item || row.nav)
      .map((row) => ({ id: row.id, keys: row.bindings.filter((b) => b.match).map((b) => b.keys) }))));`);
  const chords = rows.flatMap((row) => row.keys.flatMap((keys) => chordsOf(keys).map((chord) => ({ id: row.id, chord }))));
  assert.ok(chords.length >= 25, `only ${chords.length} keys found in the table`);

  // A real J first: the screen reader follows that focus move and speaks the
  // item, so its focus is on a menu item when the walk begins (a focus that
  // a script set during the load is not always where it is).
  await goTo(0);
  await pressAndHear(['j'], await labelAt(1));

  // The test's own listener sees each key first and stops it there, so that
  // no action runs (nothing is liked, deleted or opened).
  await app().execute(`window.__keysSeen = [];
    window.__keepKeys = (event) => {
      if (['Shift', 'Control', 'Alt'].includes(event.key)) return;
      window.__keysSeen.push([event.altKey ? 'alt' : '', event.ctrlKey ? 'ctrl' : '', event.shiftKey ? 'shift' : '',
        event.key.length === 1 ? event.key.toLowerCase() : event.key].filter(Boolean).join('+'));
      event.stopImmediatePropagation();
      event.preventDefault();
    };
    window.addEventListener('keydown', window.__keepKeys, true);`);
  try {
    const expected = (chord) => chord.replace('period', '.').replace(/(^|\+)(Down|Up|Left|Right)$/, '$1Arrow$2');
    const missing = [];
    for (const { id, chord } of chords) {
      await app().execute('window.__keysSeen = [];');
      await pressKeys(chord);
      const seen = await app().waitFor(`window.__keysSeen.includes(${JSON.stringify(expected(chord))})`, { timeout: 3000 })
        .then(() => true, () => false);
      if (!seen) missing.push(`${chord} (${id}; the page saw ${JSON.stringify(await app().execute('return window.__keysSeen'))})`);
    }
    assert.deepEqual(missing, [], 'keys that did not reach the page');
    // Orca kept the focus on the item: none of the keys moved it elsewhere.
    assert.equal(await focusedLabel(), await labelAt(1));
  } finally {
    await app().execute("window.removeEventListener('keydown', window.__keepKeys, true);");
  }
});

test('J, K, Down and Up speak the next and the previous summary', { skip }, async () => {
  await signedIn();
  await goTo(0);
  const steps = [['j', 1], ['k', 0], ['Down', 1], ['Up', 0]];
  for (const [key, index] of steps) {
    await pressAndHear([key], await labelAt(index));
    assert.equal(await focusedIndex(), index, `after ${key}`);
  }
});

test('L likes the focused post on the network, and the item then speaks its new count', { skip }, async () => {
  await signedIn();
  await goTo(0);
  assert.equal(await app().execute("return document.activeElement.getAttribute('data-text')"), LIKED_TEXT);
  const uri = await app().execute("return document.activeElement.getAttribute('data-uri')");
  await pressAndHear(['l'], 'Curtido com sucesso');

  const { records } = await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
    { query: { repo: user.did, collection: 'app.bsky.feed.like' } });
  assert.deepEqual(records.map((record) => record.value.subject.uri), [uri], 'the user\'s likes on the network');
  assert.equal(await app().execute("return document.activeElement.querySelector('.btn-like').getAttribute('aria-label')"), 'Descurtir');

  assert.match(await focusedLabel(), /Curtidas: 1$/);
  await pressAndHear(['j'], await labelAt(1));
  const label = await labelAt(0);
  assert.match(label, /Curtidas: 1$/);
  await pressAndHear(['k'], label);
});

test('a muted post speaks its cover, and its text after "Mostrar mesmo assim"', { skip }, async () => {
  await signedIn();
  const index = await app().execute(`return [...document.querySelectorAll('#feed-items > .post-item')]
    .findIndex((item) => item.getAttribute('data-text') === arguments[0]);`, MUTED_TEXT);
  assert.ok(index > 0, 'the muted post is not listed');
  const cover = `Post ocultado por conter uma palavra silenciada (${MUTED_WORD}).`;
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await goTo(index);
  await reader.speech.waitForSpeech(cover, { after: mark });
  assert.ok(!reader.speech.textSince(mark).includes(MUTED_TEXT), 'the muted text was spoken');

  await pressAndHear(['Tab'], 'Mostrar mesmo assim');
  await pressAndHear(['Return'], MUTED_TEXT);
  assert.equal(await focusedIndex(), index);
  assert.equal(await app().execute('return document.activeElement.getAttribute("aria-label")'), await labelAt(index));
});

test('J while the help dialog is open changes nothing behind it', { skip }, async () => {
  await signedIn();
  await goTo(0);
  await pressAndHear(['alt+F1'], 'Menu de Ajuda aberto.');
  assert.equal(await app().execute("return document.getElementById('help-modal').open"), true);

  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys('j', 'j');
  await reader.speech.waitForQuiet();
  assert.equal(await focusedIndex(), 0);
  assert.equal(await app().execute("return document.getElementById('help-modal').open"), true);
  assert.ok(!reader.speech.textSince(mark).includes(await labelAt(1)), 'the next post was spoken behind the dialog');

  await pressAndHear(['Escape'], 'Menu de Ajuda fechado.');
});
