// The same mapping in JavaScript, from JSON.parse to JSON.stringify: what a
// JavaScript client pays to turn the recorded timeline answer into the
// records the page reads. Prints the median time per page over many runs.
import { readFileSync } from 'node:fs';
import path from 'node:path';

const answer = readFileSync(path.join(import.meta.dirname, 'data/timeline-100.json'), 'utf8');
const handles = new Map();

const text = (object, key) => (typeof object?.[key] === 'string' ? object[key] : '');
const count = (object, key) => (Number.isInteger(object?.[key]) ? object[key] : 0);
const isType = (object, type) => object?.$type === type;

function cacheDid(did, handle) {
  if (did && handle && !handle.startsWith('did:')) handles.set(did, handle);
}

function externalFromRecord(record) {
  for (const external of [record?.embed?.external, record?.embed?.media?.external]) {
    if (text(external, 'uri')) {
      return { uri: external.uri, title: text(external, 'title'), description: text(external, 'description'), thumb: '' };
    }
  }
  return null;
}

function videoAlt(record) {
  return text(record?.embed, 'alt') || text(record?.embed?.media, 'alt');
}

function videoFromView(view, record) {
  const video = { playlist: text(view, 'playlist'), thumbnail: text(view, 'thumbnail'), alt: text(view, 'alt'), presentation: text(view, 'presentation') };
  if (!video.alt) video.alt = videoAlt(record);
  return video;
}

function externalFromView(view) {
  const e = view?.external;
  if (!e || typeof e !== 'object') return null;
  return { uri: text(e, 'uri'), title: text(e, 'title'), description: text(e, 'description'), thumb: text(e, 'thumb') };
}

function emptyPost() {
  return {
    uri: '', cid: '', authorName: '', authorHandle: '', authorDid: '', text: '', createdAt: '',
    replyCount: 0, repostCount: 0, likeCount: 0, isReply: false, replyToAuthor: '', replyToUri: '',
    rootAuthor: '', rootUri: '', parentPost: null, repostedBy: '', quotePost: null, imageAlts: null,
    external: null, video: null, hasMedia: false, viewerLike: '', viewerRepost: '', viewerBookmark: '',
  };
}

function quotedPost(record) {
  const quoted = emptyPost();
  quoted.text = text(record.value, 'text');
  quoted.uri = text(record, 'uri');
  quoted.cid = text(record, 'cid');
  quoted.authorHandle = text(record.author, 'handle');
  quoted.authorDid = text(record.author, 'did');
  quoted.createdAt = text(record, 'indexedAt');
  quoted.authorName = text(record.author, 'displayName');
  for (const embed of Array.isArray(record.embeds) ? record.embeds : []) {
    if (isType(embed, 'app.bsky.embed.images#view')) {
      for (const image of embed.images ?? []) (quoted.imageAlts ??= []).push(text(image, 'alt') || '(imagem sem descrição)');
      quoted.hasMedia = true;
    } else if (isType(embed, 'app.bsky.embed.video#view')) {
      quoted.video = videoFromView(embed, record.value);
      quoted.hasMedia = true;
    } else if (isType(embed, 'app.bsky.embed.external#view')) {
      const card = externalFromView(embed);
      if (card) { quoted.external = card; quoted.hasMedia = true; }
    }
  }
  if (!quoted.external && record.value) {
    quoted.external = externalFromRecord(record.value);
    if (quoted.external) quoted.hasMedia = true;
  }
  return quoted;
}

function parsePostView(view) {
  if (!view || typeof view !== 'object') return null;
  const { author, record, embed } = view;
  cacheDid(text(author, 'did'), text(author, 'handle'));
  const media = isType(embed, 'app.bsky.embed.recordWithMedia#view') ? embed.media : embed;
  const post = emptyPost();
  if (isType(media, 'app.bsky.embed.images#view')) {
    for (const image of media.images ?? []) if (text(image, 'alt')) (post.imageAlts ??= []).push(image.alt);
  }
  const quoted = isType(embed, 'app.bsky.embed.record#view') ? embed.record
    : isType(embed, 'app.bsky.embed.recordWithMedia#view') ? embed.record?.record : null;
  if (isType(quoted, 'app.bsky.embed.record#viewRecord')) post.quotePost = quotedPost(quoted);
  if (isType(media, 'app.bsky.embed.external#view')) post.external = externalFromView(media);
  if (!post.external && record) post.external = externalFromRecord(record);
  if (isType(media, 'app.bsky.embed.video#view')) post.video = videoFromView(media, record);
  post.viewerLike = text(view.viewer, 'like');
  post.viewerRepost = text(view.viewer, 'repost');
  post.authorHandle = text(author, 'handle');
  post.authorDid = text(author, 'did');
  const parentUri = text(record?.reply?.parent, 'uri');
  if (parentUri) {
    post.isReply = true;
    post.replyToUri = parentUri;
    const parentDid = parentUri.startsWith('at://') ? parentUri.slice(5).split('/')[0] : '';
    post.replyToAuthor = parentDid && parentDid === post.authorDid ? post.authorHandle : handles.get(parentDid) || parentDid;
  }
  post.text = text(record, 'text');
  post.hasMedia = Boolean(post.imageAlts || post.external || post.video
    || isType(embed, 'app.bsky.embed.images#view') || isType(embed, 'app.bsky.embed.recordWithMedia#view'));
  post.uri = text(view, 'uri');
  post.cid = text(view, 'cid');
  post.authorName = text(author, 'displayName');
  post.createdAt = text(view, 'indexedAt');
  post.replyCount = count(view, 'replyCount');
  post.repostCount = count(view, 'repostCount');
  post.likeCount = count(view, 'likeCount');
  return post;
}

function convertTimeline(body) {
  const answer = JSON.parse(body);
  const page = { cursor: text(answer, 'cursor'), posts: null };
  for (const item of Array.isArray(answer.feed) ? answer.feed : []) {
    const post = parsePostView(item.post);
    if (!post) continue;
    if (isType(item.reason, 'app.bsky.feed.defs#reasonRepost')) {
      const by = item.reason.by;
      post.repostedBy = typeof by?.displayName === 'string' ? by.displayName : text(by, 'handle');
    }
    const parent = item.reply?.parent;
    if (isType(parent, 'app.bsky.feed.defs#postView')) {
      cacheDid(text(parent.author, 'did'), text(parent.author, 'handle'));
      post.isReply = true;
      post.replyToAuthor = text(parent.author, 'handle');
      post.replyToUri = text(parent, 'uri');
      post.parentPost = parsePostView(parent);
    }
    const root = item.reply?.root;
    if (isType(root, 'app.bsky.feed.defs#postView')) {
      cacheDid(text(root.author, 'did'), text(root.author, 'handle'));
      post.rootAuthor = text(root.author, 'handle');
      post.rootUri = text(root, 'uri');
    }
    (page.posts ??= []).push(post);
  }
  return JSON.stringify(page);
}

const runs = Number(process.env.RUNS ?? 2000);
for (let i = 0; i < 200; i++) convertTimeline(answer);  // warm up the JIT
const times = [];
let out = '';
for (let i = 0; i < runs; i++) {
  const start = process.hrtime.bigint();
  out = convertTimeline(answer);
  times.push(Number(process.hrtime.bigint() - start) / 1000);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(JSON.stringify({ runs, medianMicroseconds: median, outputBytes: out.length }));
