// The notifications tab's rules under Node: merging likes and reposts of one
// post, what each item says, and the record an item is built from.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  groupNotifications, isRepostOfRepost, notificationAction, notificationPost, notificationText, soundOfNewNotifications,
  subjectOf,
} from '../../frontend/page/tabs/notification-rules.js';
import { state } from '../../frontend/page/core/state.js';

const POST = 'at://did:plc:me/app.bsky.feed.post/1';
const OTHER = 'at://did:plc:me/app.bsky.feed.post/2';
let serial = 0;
const note = (reason, authorName, fields = {}) => ({
  uri: `at://did:plc:${authorName}/app.bsky.feed.${reason}/${serial += 1}`, cid: `c${serial}`, authorName,
  authorHandle: `${authorName}.test`, reason, indexedAt: '2026-12-16T10:00:00Z', text: '',
  reasonSubject: ['like', 'repost'].includes(reason) ? POST : '', hasMedia: false, video: null, ...fields,
});
const mine = new Map([[POST, { uri: POST, authorHandle: 'me.test', authorDid: 'did:plc:me', authorName: 'Eu' }]]);
// What each merged item says: its names and its text.
const said = (records) => records.map((each) => [each.authorName, notificationText(each, each.repostOfRepost)]);

test('likes and reposts of one post merge, each author once, a like and a repost stay apart', () => {
  state.nameDisplayFormat = 'name';
  const list = [
    note('like', 'ana', { text: 'Meu post' }), note('like', 'bia', { text: 'Meu post' }),
    note('repost', 'ana', { text: 'Meu post' }), note('like', 'ana', { text: 'Meu post' }),
    note('like', 'caio', { text: 'Meu post' }), note('follow', 'dani'), note('follow', 'dani'),
    note('like', 'eva', { text: 'Outro', reasonSubject: OTHER }), note('like', 'eva', { text: 'Outro', reasonSubject: OTHER }),
  ];
  const grouped = groupNotifications(list, mine, 'me.test');
  assert.deepEqual(said(grouped), [
    ['ana e outras 2 pessoas', 'curtiram seu post: Meu post'],
    ['ana', 'repostou seu post: Meu post'],
    ['dani', 'começou a seguir você.'], ['dani', 'começou a seguir você.'],
    ['eva', 'curtiu seu post: Outro'],
  ]);
  // A merged item keeps its first notification's fields.
  assert.equal(grouped[0].uri, list[0].uri);
  assert.equal(grouped[0].authorHandle, 'ana.test');
  assert.deepEqual(said(groupNotifications([note('repost', 'ana'), note('repost', 'bia')], mine, 'me.test')),
    [['ana e bia', 'repostaram seu post']]);
});

test('a repost of a post that is not the user\'s own is a repost of the user\'s repost', () => {
  const theirs = new Map([[POST, { uri: POST, authorHandle: 'zed.test', authorDid: 'did:plc:zed', authorName: 'Zed' }]]);
  const repost = note('repost', 'ana');
  assert.equal(isRepostOfRepost(repost, theirs, 'me.test'), true);
  assert.equal(isRepostOfRepost(repost, mine, 'me.test'), false);
  // Without the post, a repost of the user's post; a text that says otherwise is only text.
  assert.equal(isRepostOfRepost(note('repost', 'ana', { text: 'repostou sua repostagem' }), new Map(), 'me.test'), false);
  assert.deepEqual(said(groupNotifications([repost], theirs, 'me.test')), [['ana', 'repostou sua repostagem']]);
});

test('what each item says, and its action apart, by reason', () => {
  state.nameDisplayFormat = 'name';
  const cases = [
    [note('like', 'a', { text: 'Oi' }), false, 'curtiu seu post: Oi', 'curtiu seu post'],
    [note('like', 'a'), false, 'curtiu seu post', 'curtiu seu post'],
    // A post whose text reads like the item's own words is still read as its text.
    [note('like', 'a', { text: 'Curtindo o sol' }), false, 'curtiu seu post: Curtindo o sol', 'curtiu seu post'],
    [note('like', 'a', { text: 'Oi', authorCount: 3 }), false, 'curtiram seu post: Oi', 'curtiram seu post'],
    [note('repost', 'a', { text: 'Oi' }), true, 'repostou sua repostagem: Oi', 'repostou sua repostagem'],
    [note('repost', 'a', { text: 'Oi', authorCount: 2 }), true, 'repostaram sua repostagem: Oi', 'repostaram sua repostagem'],
    [note('repost', 'a', { text: 'Repostou seu post' }), false, 'repostou seu post: Repostou seu post', 'repostou seu post'],
    [note('repost', 'a'), false, 'repostou seu post', 'repostou seu post'],
    [note('follow', 'a'), false, 'começou a seguir você.', 'começou a seguir você'],
    [note('quote', 'a', { text: 'Veja' }), false, 'citou seu post: Veja', 'citou seu post'],
    [note('quote', 'a'), false, 'citou seu post: Citação sem texto', 'citou seu post'],
    [note('reply', 'a', { text: 'Sim' }), false, 'respondeu ao seu post: Sim', 'respondeu ao seu post'],
    [note('reply', 'a'), false, 'Resposta sem texto', 'respondeu ao seu post'],
    [note('mention', 'a', { text: '@me.test olá' }), false, 'mencionou você: @me.test olá', 'mencionou você'],
    [note('mention', 'a'), false, 'Menção sem texto', 'mencionou você'],
    [note('subscribed-post', 'a', { text: 'Versos' }), false, 'Nova publicação de @a.test: Versos', 'publicou'],
    [note('subscribed-post', 'a'), false, 'Nova publicação de @a.test', 'publicou'],
    [note('starterpack-joined', 'a', { text: '  ' }), false, 'Notificação de a', ''],
    [note('starterpack-joined', 'a', { text: 'Entrou' }), false, 'Entrou', ''],
  ];
  for (const [notification, repostOfRepost, expected, action] of cases) {
    assert.equal(notificationText(notification, repostOfRepost), expected, notification.reason);
    assert.equal(notificationAction(notification, repostOfRepost), action, `${notification.reason}: action`);
  }
});

test('an item\'s record: the subject\'s address, the hydrated post\'s data, or the notification\'s quote', () => {
  const like = note('like', 'ana');
  assert.equal(subjectOf(like), POST);
  const hydrated = { uri: POST, cid: 'hydrated', hasMedia: true, video: null, imageAlts: ['foto'],
    images: [{ thumb: 't', fullsize: 'f', alt: 'foto' }, { thumb: 't2', fullsize: 'f2', alt: '' }], likeCount: 3,
    replyCount: 1, repostCount: 0, viewerLike: '', viewerRepost: '', external: null,
    quotePost: { uri: 'at://q', text: 'citado' } };
  assert.deepEqual(notificationPost(like, hydrated, 'curtiu seu post'), {
    uri: POST, cid: 'hydrated', authorName: 'ana', authorHandle: 'ana.test', text: 'curtiu seu post',
    createdAt: '2026-12-16T10:00:00Z', hasMedia: true, video: null, quotePost: hydrated.quotePost,
    imageAlts: ['foto'], images: hydrated.images, external: null, replyCount: 1, repostCount: 0, likeCount: 3,
    viewerLike: '', viewerRepost: '', repostOfRepost: false, notificationAction: 'curtiu seu post', notificationPostText: '',
  });
  const quote = note('quote', 'bia', { quoteUri: POST, quoteAuthorName: 'Eu', quoteAuthorHandle: 'me.test', quoteText: 'meu' });
  const record = notificationPost(quote, null, 'citou seu post: Citação sem texto');
  assert.equal(record.uri, quote.uri);
  assert.equal(record.cid, quote.cid);
  assert.equal(record.likeCount, undefined);
  assert.deepEqual(record.quotePost, { uri: POST, authorName: 'Eu', authorHandle: 'me.test', text: 'meu' });
});

test('the sound of notifications just come: the weightiest kind among the new unread ones', () => {
  const at = (reason, minute) => ({ reason, indexedAt: `2026-12-18T10:${String(minute).padStart(2, '0')}:00.000Z` });
  const list = [at('like', 9), at('reply', 8), at('follow', 7), at('mention', 6), at('quote', 5)];
  const cases = [
    [list, 1, '', 'like'],
    [list, 2, '', 'mention', 'a reply sounds as a mention, and outweighs a like'],
    [list, 3, '', 'mention'],
    [[at('like', 9), at('repost', 8), at('follow', 7)], 3, '', 'follow'],
    [[at('like-via-repost', 9), at('repost-via-repost', 8)], 2, '', 'repost'],
    [[at('like', 9), at('subscribed-post', 8), at('follow', 7)], 3, '', 'new-posts', 'a followed account\'s post outweighs a follow'],
    [[at('subscribed-post', 9), at('quote', 8)], 2, '', 'quote'],
    [list, 5, '2026-12-18T10:07:00.000Z', 'mention', 'only those newer than the last sounded'],
    [list, 5, '2026-12-18T10:09:00.000Z', null, 'nothing newer'],
    [[at('starterpack-joined', 9), at('verified', 8)], 2, '', null, 'kinds without a sound'],
    [list, 0, '', null],
    [[], 3, '', null],
    [undefined, 3, '', null],
  ];
  for (const [notifications, unread, heardUpTo, expected, why] of cases) {
    assert.equal(soundOfNewNotifications(notifications, unread, heardUpTo), expected, why ?? `${unread} ${heardUpTo}`);
  }
});
