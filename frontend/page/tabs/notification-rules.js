// The notifications tab's rules, apart from the page: the post a
// notification is about, how likes and reposts of one post merge into one
// item, what each item says, and the post record an item is built from.
// Plain data in, plain data out (no DOM).
import { formatDisplayName } from '../core/format.js';

const REASONS_WITH_SUBJECT = ['like', 'repost'];

// The liked or reposted post for a like or repost, else the notification's own record.
export function subjectOf(notification) {
  return REASONS_WITH_SUBJECT.includes(notification.reason) && notification.reasonSubject
    ? notification.reasonSubject : notification.uri;
}

// posts: Map of address → PostDTO.
export function hydratedPostOf(notification, posts) {
  return posts.get(notification.uri) ?? posts.get(subjectOf(notification)) ?? null;
}

// A repost of a post that is not the user's own is taken to be a repost of
// the user's repost of it; without the post, of the user's post.
export function isRepostOfRepost(notification, posts, loggedInHandle) {
  if (notification.reason !== 'repost') return false;
  const post = hydratedPostOf(notification, posts);
  return !!post && ![post.authorHandle, post.authorDid, post.authorName].includes(loggedInHandle);
}

function authorsText(names) {
  if (names.length === 1) return names[0];
  if (names.length === 2) return `${names[0]} e ${names[1]}`;
  return `${names[0]} e outras ${names.length - 1} pessoas`;
}

// Likes and reposts of one post within the list merge into one item that
// names each author once (authorCount says how many); every other
// notification stands alone. A merged item stands where its first
// notification stood and keeps its fields. Each item says whether it is a
// repost of the user's repost (repostOfRepost).
export function groupNotifications(notifications, posts, loggedInHandle) {
  const groups = new Map();
  for (const notification of notifications) {
    const name = formatDisplayName(notification.authorName, notification.authorHandle);
    const mergeable = REASONS_WITH_SUBJECT.includes(notification.reason) && notification.reasonSubject;
    const key = mergeable
      ? `${notification.reason}:${notification.reasonSubject}` : `single_${groups.size}_${notification.uri}`;
    const flag = mergeable && isRepostOfRepost(notification, posts, loggedInHandle);
    const group = groups.get(key);
    if (!group) {
      groups.set(key, { main: notification, authors: mergeable ? [name] : [], flag });
    } else {
      if (!group.authors.includes(name)) group.authors.push(name);
      group.flag ||= flag;
    }
  }
  return [...groups.values()].map(({ main, authors, flag }) => (authors.length === 0
    ? { ...main, repostOfRepost: false }
    : { ...main, authorName: authorsText(authors), authorCount: authors.length, repostOfRepost: flag }));
}

// What a like or a repost says before the post's text.
function subjectVerb(reason, count, repostOfRepost) {
  if (reason === 'like') return count === 1 ? 'curtiu seu post' : 'curtiram seu post';
  const object = repostOfRepost ? 'sua repostagem' : 'seu post';
  return `${count === 1 ? 'repostou' : 'repostaram'} ${object}`;
}

// By reason: [what comes before the text, what is said without a text].
const WITH_TEXT = {
  quote: ['citou seu post: ', 'citou seu post: Citação sem texto'],
  reply: ['respondeu ao seu post: ', 'Resposta sem texto'],
  mention: ['mencionou você: ', 'Menção sem texto'],
};

// What the person (or people, for authorCount of them) did, without the
// post's text: '' for a reason without words of its own.
export function notificationAction(notification, repostOfRepost) {
  const { reason } = notification;
  if (reason === 'like' || reason === 'repost') {
    return subjectVerb(reason, notification.authorCount ?? 1, repostOfRepost);
  }
  if (reason === 'follow') return 'começou a seguir você';
  if (reason === 'subscribed-post') return 'publicou';
  return WITH_TEXT[reason]?.[0].replace(/: $/, '') ?? '';
}

// What an item of the list says after its author's name (or names, for
// authorCount of them): the post's text is only ever said as text.
export function notificationText(notification, repostOfRepost) {
  const text = notification.text ?? '';
  switch (notification.reason) {
    case 'like':
    case 'repost': {
      const verb = subjectVerb(notification.reason, notification.authorCount ?? 1, repostOfRepost);
      return text ? `${verb}: ${text}` : verb;
    }
    case 'follow':
      return 'começou a seguir você.';
    case 'quote':
    case 'reply':
    case 'mention': {
      const [lead, withoutText] = WITH_TEXT[notification.reason];
      return text ? lead + text : withoutText;
    }
    case 'subscribed-post':
      return `Nova publicação de @${notification.authorHandle}${text.trim() ? `: ${text}` : ''}`;
    default:
      return text.trim() ? text
        : `Notificação de ${formatDisplayName(notification.authorName, notification.authorHandle)}`;
  }
}

// The post record an item is built from: the subject's address, the
// notification's authors and text, and what the hydrated post adds.
export function notificationPost(notification, hydrated, text, repostOfRepost = false) {
  const record = {
    uri: subjectOf(notification),
    cid: hydrated?.cid ?? notification.cid,
    authorName: notification.authorName,
    authorHandle: notification.authorHandle,
    text,
    createdAt: notification.indexedAt,
    hasMedia: hydrated ? hydrated.hasMedia : notification.hasMedia,
    video: hydrated ? hydrated.video : notification.video,
    quotePost: null,
    repostOfRepost,
    // For the spoken templates: the action apart, and the post's own text.
    notificationAction: notificationAction(notification, repostOfRepost),
    notificationPostText: notification.reason === 'follow' ? '' : notification.text ?? '',
  };
  if (hydrated) {
    for (const field of ['imageAlts', 'images', 'external', 'replyCount', 'repostCount', 'likeCount', 'viewerLike',
      'viewerRepost']) {
      record[field] = hydrated[field];
    }
  }
  if (hydrated?.quotePost) {
    record.quotePost = hydrated.quotePost;
  } else if (notification.quoteUri) {
    record.quotePost = { uri: notification.quoteUri, authorName: notification.quoteAuthorName,
      authorHandle: notification.quoteAuthorHandle, text: notification.quoteText };
  }
  return record;
}

// What the mentions filter shows.
export const isMentionLike = (reason) => ['mention', 'reply', 'quote'].includes(reason);

// The sound each kind of notification makes; other kinds make none.
const SOUND_OF_REASON = new Map([
  ['mention', 'mention'], ['reply', 'mention'], ['quote', 'quote'], ['follow', 'follow'],
  ['repost', 'repost'], ['repost-via-repost', 'repost'], ['like', 'like'], ['like-via-repost', 'like'],
  ['subscribed-post', 'new-posts'],
]);
// When several come at once, the one heard is the one most worth hearing.
const SOUNDS_BY_WEIGHT = ['mention', 'quote', 'new-posts', 'follow', 'repost', 'like'];

// The sound for notifications just come: among the `unread` newest of
// `notifications` (newest first), those newer than `heardUpTo` (the time of
// the newest one already sounded; '' when none was), the kind that weighs
// most; null when none of them has a sound.
export function soundOfNewNotifications(notifications, unread, heardUpTo) {
  const fresh = (notifications ?? []).slice(0, Math.max(0, unread))
    .filter((notification) => !heardUpTo || String(notification.indexedAt ?? '') > heardUpTo);
  const sounds = new Set(fresh.map((notification) => SOUND_OF_REASON.get(notification.reason)));
  return SOUNDS_BY_WEIGHT.find((sound) => sounds.has(sound)) ?? null;
}
