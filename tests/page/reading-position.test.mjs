// Finding the place a list was left, and what the reader hears on coming
// back to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadedText, placeAmongOldestFirst, placeOf, returnText } from '../../frontend/page/core/reading-position.js';

const at = (uri, minute) => ({ uri, sortAt: `2026-12-18T10:${String(minute).padStart(2, '0')}:00.000Z` });
// Newest first, as the lists show them.
const places = [at('e', 50), at('d', 40), at('c', 30), at('b', 20), at('a', 10)];
const kept = (postUri, minute) => ({ postUri, sortAt: minute === undefined ? '' : at('', minute).sortAt });

test('the kept item is found by address, else the nearest newer one stands in', () => {
  const cases = [
    [kept('c', 30), { index: 2, exact: true }],
    [kept('e', 50), { index: 0, exact: true }],
    [kept('gone', 35), { index: 1, exact: false }, 'deleted: the nearest newer is d'],
    [kept('gone', 5), { index: 4, exact: false }, 'beyond the loaded pages: the oldest loaded'],
    [kept('gone', 55), { index: 0, exact: false }, 'newer than all: the first'],
    [kept('gone'), { index: 0, exact: false }, 'no time kept: the first'],
    [kept(''), null, 'nothing kept'],
    [null, null],
  ];
  for (const [position, expected, why] of cases) assert.deepEqual(placeOf(places, position), expected, why);
  assert.equal(placeOf([], kept('c', 30)), null, 'an empty list');
});

test('what is said on coming back', () => {
  const posts = { none: 'Nenhum post novo', one: 'post novo', many: 'posts novos' };
  assert.equal(returnText({ index: 6, exact: true }, posts), '6 posts novos acima.');
  assert.equal(returnText({ index: 1, exact: true }, posts), '1 post novo acima.');
  assert.equal(returnText({ index: 0, exact: true }, posts), '', 'back on the first item: nothing more');
  assert.equal(returnText(null, posts), '');
  assert.equal(returnText({ index: 0, exact: false }, posts),
    'O item onde você parou não está mais na lista; o foco está no mais próximo dele. Nenhum post novo acima.');
  assert.equal(returnText({ index: 2, exact: false }, posts),
    'O item onde você parou não está mais na lista; o foco está no mais próximo dele. 2 posts novos acima.');
});

test('the list\'s own words come first, untouched when there is nothing to add', () => {
  const posts = { none: 'Nenhum post novo', one: 'post novo', many: 'posts novos' };
  assert.equal(loadedText('Feed carregado com 30 posts. ', { index: 6, exact: true }, posts),
    'Feed carregado com 30 posts. 6 posts novos acima.');
  assert.equal(loadedText('Feed carregado com 30 posts. ', { index: 0, exact: true }, posts), 'Feed carregado com 30 posts. ');
  assert.equal(loadedText('3 notificações carregadas.', null, posts), '3 notificações carregadas.');
});

test('a conversation, oldest first: the kept message and how many came after it', () => {
  const oldestFirst = [...places].reverse();
  assert.deepEqual(placeAmongOldestFirst(oldestFirst, kept('b', 20)), { index: 1, newer: 3, exact: true });
  assert.deepEqual(placeAmongOldestFirst(oldestFirst, kept('gone', 25)), { index: 2, newer: 2, exact: false });
  assert.equal(placeAmongOldestFirst(oldestFirst, null), null);
  const messages = { none: 'Nenhuma mensagem nova', one: 'mensagem nova', many: 'mensagens novas', where: 'abaixo' };
  assert.equal(returnText({ index: 1, newer: 3, exact: true }, messages), '3 mensagens novas abaixo.');
  assert.equal(returnText({ index: 4, newer: 0, exact: true }, messages), '');
});
