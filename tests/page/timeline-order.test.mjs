// How one timeline page becomes items: grouping by thread and author,
// parents before replies, de-duplication and the hide-replies filter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keptWithRepliesHidden, planTimelinePage } from '../../frontend/page/tabs/timeline-order.js';

let clock = 0;
function post(uri, author, extra = {}) {
  clock += 1;
  return {
    uri, authorHandle: `${author}.test`, authorDid: `did:plc:${author}`, isReply: false, replyToAuthor: '',
    rootAuthor: '', rootUri: '', repostedBy: '', parentPost: null,
    createdAt: new Date(Date.UTC(2026, 0, 1, 0, 0, clock)).toISOString(), ...extra,
  };
}
const reply = (uri, author, parent, root, extra = {}) => post(uri, author, {
  isReply: true, replyToAuthor: parent.authorHandle, rootAuthor: root.authorHandle, rootUri: root.uri,
  parentPost: parent, ...extra,
});
const shown = (plan) => plan.map(({ post: p, kind }) => `${p.uri}${kind ? ':' + kind : ''}`);

test('a reply whose parent is not listed gets the parent just before it', () => {
  const root = post('root', 'alice');
  const answer = reply('r1', 'bob', root, root);
  assert.deepEqual(shown(planTimelinePage([answer])), ['root:parent', 'r1:child']);
  // The parent already listed, on this page or an earlier one, is not repeated.
  assert.deepEqual(shown(planTimelinePage([answer], { listedUris: ['root'] })), ['r1:child']);
});

test('one author\'s posts in one thread form a group, in time order', () => {
  const root = post('root', 'alice');
  const first = reply('b1', 'bob', root, root);
  const second = reply('b2', 'bob', first, root);
  const other = post('other', 'carol');
  // Response order is newest first; the group keeps its first position.
  assert.deepEqual(shown(planTimelinePage([second, other, first])),
    ['root:parent', 'b1:child', 'b2:child', 'other']);
});

test('equal times keep the response order', () => {
  const at = '2026-01-01T00:00:00.000Z';
  const root = post('root', 'alice', { createdAt: at });
  const a = reply('a', 'bob', root, root, { createdAt: at, parentPost: null });
  const b = reply('b', 'bob', root, root, { createdAt: at, parentPost: null });
  assert.deepEqual(shown(planTimelinePage([a, b])), ['a', 'b:child']);
});

test('the same post twice is listed once; a repost is a group of its own and shows no parent', () => {
  const root = post('root', 'alice');
  const answer = reply('r1', 'bob', root, root);
  const reposted = { ...answer, repostedBy: 'Carol' };
  assert.deepEqual(shown(planTimelinePage([reposted])), ['r1:child']);
  const plain = post('p', 'bob');
  assert.deepEqual(shown(planTimelinePage([plain, plain, { ...plain, repostedBy: 'Carol' }])), ['p']);
});

test('with replies hidden, only self-replies in one\'s own threads stay', () => {
  const aliceRoot = post('ar', 'alice');
  const bobRoot = post('br', 'bob');
  const selfReply = reply('self', 'alice', aliceRoot, aliceRoot);
  const selfInOther = reply('selfOther', 'alice', post('a2', 'alice'), bobRoot);
  const toOther = reply('toOther', 'alice', bobRoot, bobRoot);
  const byDid = post('byDid', 'alice', { isReply: true, replyToAuthor: 'did:plc:alice', rootAuthor: '' });
  const cases = [
    [aliceRoot, true], [selfReply, true], [selfInOther, false], [toOther, false], [byDid, true],
  ];
  for (const [p, kept] of cases) assert.equal(keptWithRepliesHidden(p), kept, p.uri);
  // The root and its author's own reply share a group: oldest first.
  assert.deepEqual(shown(planTimelinePage([toOther, selfReply, aliceRoot], { hideReplies: true })),
    ['ar', 'self:child']);
});
