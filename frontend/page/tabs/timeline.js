// The timeline tab: the home timeline, a custom feed or a list's feed, in
// pages of 100, grouped by thread and author.
import { FeedService } from '../core/api.js';
import { announce, announceEndOfList } from '../core/announce.js';
import { playSound } from '../core/bridge.js';
import { sayFailure } from '../core/failure.js';
import { createPostElement } from '../posts/post-element.js';
import { planTimelinePage } from './timeline-order.js';
import { lists, state } from '../core/state.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';
import { rove, setMenu } from '../core/menu.js';
import { keyOf } from '../core/paged-list.js';
import { keptPosition, loadedText, markReadUpTo, placeOf, placesOf } from '../core/reading-position.js';
import { startsBare } from '../posts/near-reader.js';
import { accountSettingsLoaded } from './settings.js';

const PAGE_SIZE = 100;
const REFILL_BELOW = 25;
const MAX_PASSES = 3;

const timeline = lists.timeline;

const isListAddress = (uri) => uri.includes('/app.bsky.graph.list/');

export function fetchTimelinePage(cursor) {
  const feed = state.currentFeedUri;
  if (!feed) return FeedService.GetTimeline(cursor, PAGE_SIZE);
  if (isListAddress(feed)) return FeedService.GetListFeed(feed, cursor, PAGE_SIZE);
  return FeedService.GetCustomFeed(feed, cursor, PAGE_SIZE);
}

// One planned post as an item; a thread's parent and children are marked.
// An item beyond the reader's reach starts bare (near-reader.js).
function timelineItem({ post, kind }, index, bare = false) {
  const element = createPostElement(post, index, false, '', bare);
  if (kind === 'parent') element.classList.add('thread-parent');
  if (kind === 'child') element.classList.add('thread-child');
  return element;
}

// What of `posts` the timeline would list that it does not list yet.
const unlistedOf = (posts) => planTimelinePage(posts, {
  hideReplies: state.hideReplies,
  listedUris: timeline.items.map((item) => item.getAttribute('data-uri')),
});

// append: the next page; keepFocus: a reload that keeps the focused post;
// resume: the list opened anew, which goes back to where the reader
// stopped; ticket: the fresh load a further pass of a short page belongs to.
async function loadTimeline({ append = false, keepFocus = false, resume = false, pass = 1, ticket = null } = {}) {
  const container = document.getElementById('feed-items');
  if (append && !timeline.cursor) {
    announceEndOfList('Fim do feed alcançado.');
    return;
  }
  const rememberedKey = !append && keepFocus ? timeline.focusedKey() : '';
  const asked = resume && !append ? keptPosition('timeline') : null;
  let mine = ticket ?? timeline.ticket();
  if (!append) {
    mine = timeline.restart();
    container?.replaceChildren();
    setMenu(container, '', false);
  }

  try {
    await timeline.whileBusy(container, mine, async () => {
      // The posts are planned once the account's muted words are known.
      const [page, kept] = await Promise.all([fetchTimelinePage(timeline.cursor), asked, accountSettingsLoaded()]);
      if (!timeline.isLatest(mine)) return;
      if (page?.posts) {
        const plan = unlistedOf(page.posts);
        const reader = timeline.focusedIndex;
        timeline.add(container, plan.map((planned) => ({
          build: (index) => timelineItem(planned, index, startsBare(index, reader)),
        })));
        timeline.cursor = page.cursor ?? '';
        if (state.hideReplies && plan.length < REFILL_BELOW && timeline.cursor && pass < MAX_PASSES) {
          await loadTimeline({ append: true, keepFocus, pass: pass + 1, ticket: mine });
          return;
        }
      }
      showLoaded(container, append, rememberedKey, kept);
    });
  } catch (error) {
    if (timeline.isLatest(mine)) sayFailure('Erro ao carregar feed', error);
  }
}

const POSTS_ABOVE = { none: 'Nenhum post novo', one: 'post novo', many: 'posts novos' };

// kept: the list's kept place when it was opened anew (focused instead of
// the first item).
function showLoaded(container, append, rememberedKey, kept) {
  timeline.loaded = true;
  const count = timeline.items.length;
  setMenu(container, 'Timeline', count > 0);
  const place = append ? null : placeOf(placesOf(timeline.items), kept);
  announce(loadedText(`Feed carregado com ${count} posts. ${state.hideReplies ? 'Respostas ocultas.' : ''}`,
    place, POSTS_ABOVE));
  if (append || count === 0) return;
  markReadUpTo(timeline, place);
  timeline.focusedIndex = place ? place.index : timeline.indexToRefocus(rememberedKey);
  if (mayFocus('timeline')) focusItem(timeline.focusedIndex);
}

function newPostsText(count) {
  return count === 1 ? '1 novo post no topo.' : `${count} novos posts no topo.`;
}

// A background refresh: the posts the list does not hold yet go on top, in
// one go, without touching the items already there, so the focused post
// keeps the focus and its place on screen, wherever the page is scrolled.
// Said once, and only when there are new posts; nothing changes while a
// dialog or the composer is open. `seen`, the home timeline's first posts as
// the poller read them, spares the request when none of them is new.
async function addNewPostsOnTop(seen = null) {
  if (document.querySelector('dialog[open]')) return;
  if (Array.isArray(seen) && !state.currentFeedUri && unlistedOf(seen).length === 0) return;
  const mine = timeline.ticket();
  const page = await fetchTimelinePage('');
  if (!timeline.isLatest(mine) || document.querySelector('dialog[open]')) return;
  const plan = unlistedOf(page?.posts);
  if (plan.length === 0) return;
  const added = plan.map((planned) => timelineItem(planned, -1));
  const focused = timeline.focusedIndex;
  // The focused post stays where it is on screen too.
  const anchor = timeline.focused;
  const anchorTop = anchor?.getBoundingClientRect().top;
  const container = document.getElementById('feed-items');
  container?.prepend(...added);
  setMenu(container, 'Timeline', true);
  if (anchor) window.scrollBy(0, anchor.getBoundingClientRect().top - anchorTop);
  // Everything above the first item before these is unread.
  if (!timeline.readUpTo) timeline.readUpTo = keyOf(timeline.items[0]);
  timeline.set([...added, ...timeline.items], focused >= 0 ? focused + added.length : focused);
  rove(timeline.items, timeline.items[Math.max(timeline.focusedIndex, 0)]);
  playSound('new-posts');
  announce(newPostsText(added.length));
}

registerTab('timeline', {
  load: () => loadTimeline({ resume: true }),
  reload: (keepFocus) => loadTimeline({ keepFocus }),
  loadMore: () => {
    announce('Carregando mais posts...');
    loadTimeline({ append: true });
  },
  refresh: (seen) => addNewPostsOnTop(seen).catch((error) => console.error('timeline refresh failed:', error)),
});
