// A thread's flat list of posts as a tree: parent, root, siblings, first
// reply, level, the branch in reading order and the spoken place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildThreadTree } from '../../frontend/page/posts/thread-tree.js';

const post = (uri, author, parent = null, extra = {}) => ({
  uri, authorHandle: `${author}.test`, isReply: parent !== null, replyToUri: parent?.uri ?? '',
  replyToAuthor: parent?.authorHandle ?? '', ...extra,
});

// The order GetPostThread gives: the root, then each reply followed by the
// replies under it.
//   root (alice)
//   ├── a (bob)
//   │   ├── ax (carol)
//   │   │   └── ax1 (dan)
//   │   └── ay (dan)
//   ├── b (carol)
//   │   └── bx (alice)
//   └── c (erin)
const root = post('root', 'alice');
const a = post('a', 'bob', root);
const ax = post('ax', 'carol', a);
const ax1 = post('ax1', 'dan', ax);
const ay = post('ay', 'dan', a);
const b = post('b', 'carol', root);
const bx = post('bx', 'alice', b);
const c = post('c', 'erin', root);
const THREAD = [root, a, ax, ax1, ay, b, bx, c];

test('each post\'s parent, root, siblings, first reply, level and place', () => {
  const tree = buildThreadTree(THREAD);
  const cases = [
    // uri, parent, root, next sibling, previous sibling, first reply, level, place
    ['root', null, 'root', null, null, 'a', 1, 'Nível 1'],
    ['a', 'root', 'root', 'b', null, 'ax', 2, 'Nível 2, resposta a @alice.test'],
    ['ax', 'a', 'root', 'ay', null, 'ax1', 3, 'Nível 3, resposta a @bob.test'],
    ['ax1', 'ax', 'root', null, null, null, 4, 'Nível 4, resposta a @carol.test'],
    ['ay', 'a', 'root', null, 'ax', null, 3, 'Nível 3, resposta a @bob.test'],
    ['b', 'root', 'root', 'c', 'a', 'bx', 2, 'Nível 2, resposta a @alice.test'],
    ['bx', 'b', 'root', null, null, null, 3, 'Nível 3, resposta a @carol.test'],
    ['c', 'root', 'root', null, 'b', null, 2, 'Nível 2, resposta a @alice.test'],
  ];
  for (const [uri, parent, top, next, previous, firstReply, depth, place] of cases) {
    assert.deepEqual(
      [tree.parent(uri), tree.root(uri), tree.nextSibling(uri), tree.previousSibling(uri), tree.firstReply(uri),
        tree.depth(uri), tree.place(uri), tree.parentMissing(uri)],
      [parent, top, next, previous, firstReply, depth, place, false], uri);
  }
});

test('a branch is read depth first from the post down, the post first', () => {
  const tree = buildThreadTree(THREAD);
  const cases = [
    ['root', ['root', 'a', 'ax', 'ax1', 'ay', 'b', 'bx', 'c']],
    ['a', ['a', 'ax', 'ax1', 'ay']],
    ['b', ['b', 'bx']],
    ['ax1', ['ax1']],
    ['unknown', []],
  ];
  for (const [uri, branch] of cases) assert.deepEqual(tree.branch(uri), branch, uri);
});

test('the replies keep the thread\'s order, whatever order the list comes in', () => {
  // Replies listed before their parents still hang under them, in list order.
  const tree = buildThreadTree([c, ay, ax1, ax, b, a, root, bx]);
  assert.deepEqual(tree.branch('root'), ['root', 'c', 'b', 'bx', 'a', 'ay', 'ax', 'ax1']);
  assert.equal(tree.depth('ax1'), 4);
});

test('a reply whose parent is missing starts its own tree at level 1', () => {
  // The thread of a reply whose parent was blocked or deleted: the answer
  // holds the reply and what hangs under it, not the posts above.
  const hidden = post('hidden', 'mallory');
  const orphan = post('orphan', 'bob', hidden);
  const under = post('under', 'carol', orphan);
  const byDid = post('by-did', 'dan', { uri: 'gone', authorHandle: 'did:plc:gone' });
  const tree = buildThreadTree([orphan, under, byDid]);
  const cases = [
    // uri, parent, root, parent missing, level, place
    ['orphan', null, 'orphan', true, 1, 'Nível 1, resposta a @mallory.test (post respondido indisponível)'],
    ['under', 'orphan', 'orphan', false, 2, 'Nível 2, resposta a @bob.test'],
    // A handle the services could not name is not spoken as a DID.
    ['by-did', null, 'by-did', true, 1, 'Nível 1, resposta a alguém (post respondido indisponível)'],
  ];
  for (const [uri, parent, top, missing, depth, place] of cases) {
    assert.deepEqual([tree.parent(uri), tree.root(uri), tree.parentMissing(uri), tree.depth(uri), tree.place(uri)],
      [parent, top, missing, depth, place], uri);
  }
  // The tops stand side by side at level 1.
  assert.equal(tree.nextSibling('orphan'), 'by-did');
  assert.equal(tree.previousSibling('by-did'), 'orphan');
});

test('posts that name each other as parents do not loop; repeats, blanks and unknown posts are ignored', () => {
  const one = { uri: 'one', authorHandle: 'a.test', isReply: true, replyToUri: 'two' };
  const two = { uri: 'two', authorHandle: 'b.test', isReply: true, replyToUri: 'one' };
  const self = { uri: 'self', authorHandle: 'c.test', isReply: true, replyToUri: 'self' };
  const tree = buildThreadTree([one, two, { ...two, authorHandle: 'x.test' }, self, { uri: '' }, null]);
  assert.equal(tree.parent('one'), 'two');
  assert.equal(tree.parent('two'), null);
  assert.equal(tree.root('one'), 'two');
  assert.equal(tree.parent('self'), null);
  assert.equal(tree.place('two'), 'Nível 1, resposta a alguém (post respondido indisponível)');
  assert.equal(tree.place('one'), 'Nível 2, resposta a @b.test');
  assert.deepEqual(tree.branch('two'), ['two', 'one']);
  for (const ask of ['parent', 'root', 'firstReply', 'nextSibling', 'previousSibling']) {
    assert.equal(tree[ask]('nowhere'), null, ask);
  }
  assert.equal(tree.has('nowhere'), false);
  assert.equal(tree.place('nowhere'), '');
  assert.deepEqual(buildThreadTree(null).branch('one'), []);
});
