// The table of keys: within each of its three tables no two rows take the
// same key (but rows that take turns by their conditions), and a key press
// reaches the row meant for it.
import { test } from 'node:test';
import assert from 'node:assert/strict';

// The arrows act only inside a list; every press here comes from one.
globalThis.Element ??= class { closest() { return {}; } };
const { KEY_TABLE } = await import('../../frontend/page/keys/keys.js');

// Rows that share a key and take turns by their conditions.
// W: a reaction to the focused message on the chat tab, the profile's
// activity subscription on the profile tab.
const TAKE_TURNS = new Set(['escape+stop-follow-all+stop-image-text', 'react+activity-subscription']);

const KEYS = [
  ...[...'abcdefghijklmnopqrstuvwxyz'].map((c) => ({ key: c, code: `Key${c.toUpperCase()}` })),
  ...[...'0123456789'].map((d) => ({ key: d, code: `Digit${d}` })),
  ...['.', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Enter',
    'Escape', 'F1', 'F5', 'Tab', ' ', 'Alt', 'Shift', 'Control'].map((key) => ({ key, code: '' })),
];

// A key press as the window sees it: 'Alt+Shift+o' → { key: 'O', altKey, shiftKey, ... }.
function press(chord) {
  const parts = chord.split('+');
  const name = parts.pop();
  const found = KEYS.find((each) => each.key === name) ?? { key: name, code: '' };
  const shiftKey = parts.includes('Shift');
  return {
    key: shiftKey && found.key.length === 1 ? found.key.toUpperCase() : found.key,
    code: found.code, altKey: parts.includes('Alt'), ctrlKey: parts.includes('Ctrl'), shiftKey,
    defaultPrevented: false, repeat: false, target: new globalThis.Element(),
  };
}

const MODIFIER_SETS = ['', 'Alt+', 'Ctrl+', 'Shift+', 'Alt+Ctrl+', 'Alt+Shift+', 'Ctrl+Shift+', 'Alt+Ctrl+Shift+'];
const rowsTaking = (table, event) => KEY_TABLE
  .filter((row) => row.bindings.some((binding) => binding.table === table && binding.match?.(event)))
  .map((row) => row.id);

test('within a table no two rows take the same key, but those that take turns', () => {
  const overlaps = new Set();
  for (const table of [1, 2, 3]) {
    for (const { key } of KEYS) {
      for (const modifiers of MODIFIER_SETS) {
        const rows = rowsTaking(table, press(modifiers + key));
        if (rows.length > 1 && !TAKE_TURNS.has(rows.join('+'))) overlaps.add(`table ${table}, ${modifiers}${key}: ${rows.join(', ')}`);
      }
    }
  }
  assert.deepEqual([...overlaps], []);
});

test('a key reaches the first row that takes it, tables 1, 2 and 3 in order', () => {
  const cases = [
    // the thread dialog's keys
    ['ArrowLeft', 'thread-parent'],
    ['ArrowRight', 'thread-first-reply'],
    ['Alt+ArrowDown', 'thread-next-sibling'],
    ['Alt+ArrowUp', 'thread-previous-sibling'],
    ['Home', 'thread-root'],
    ['o', 'thread-read-branch'],
    // the keys beside them keep their rows
    ['ArrowDown', 'arrows'],
    ['Shift+ArrowDown', 'arrows'],
    ['Shift+o', 'quoted-original'],
    ['.', 'first'],
    ['j', 'next'],
    ['Alt+r', 'hide-replies'],
    ['r', 'reply'],
    ['Escape', 'escape'],
    // the drafts' key beside the composer's
    ['n', 'compose'],
    ['Shift+n', 'drafts'],
    // the pictures' keys
    ['i', 'image-text'],
    ['d', 'descriptions'],
    ['z', 'picture-viewer'],
    ['Alt+d', 'report'],
    // left to the web view
    ['Ctrl+ArrowLeft', null],
    ['Shift+Home', null],
    ['Ctrl+o', null],
    ['End', null],
  ];
  for (const [chord, id] of cases) {
    const event = press(chord);
    const first = [1, 2, 3].map((table) => rowsTaking(table, event)[0]).find(Boolean) ?? null;
    assert.equal(first, id, chord);
  }
});

test('every row that takes a key has a help line and shows its keys', () => {
  for (const row of KEY_TABLE) {
    assert.ok(row.help.length > 0, row.id);
    for (const binding of row.bindings) assert.ok(binding.keys.some((key) => typeof key === 'string'), row.id);
  }
});
