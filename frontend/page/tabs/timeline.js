// The timeline tab: the home timeline, a custom feed or a list's feed, in
// pages of 100, grouped by thread and author.
import { FeedService } from '../core/api.js';
import { announce } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { createPostElement } from '../posts/post-element.js';
import { planTimelinePage } from './timeline-order.js';
import { focusedIndexOf, postsOf, setPostsOf, state } from '../core/state.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';
import { rove, setMenu } from '../core/menu.js';
import { startsBare } from '../posts/near-reader.js';

const PAGE_SIZE = 100;
const REFILL_BELOW = 25;
const MAX_PASSES = 3;

// Each fresh load starts a new generation; the pages of an older one that
// arrive late are dropped instead of mixing into the newer list.
let generation = 0;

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

export async function loadTimeline(append = false, keepFocus = false, pass = 1, ownGeneration = null) {
  const container = document.getElementById('feed-items');
  if (append && !state.timelineCursor) {
    announce('Fim do feed alcançado.');
    return;
  }
  if (!append) generation += 1;
  const mine = ownGeneration ?? generation;
  container?.setAttribute('aria-busy', 'true');

  let rememberedUri = '';
  if (!append && keepFocus) {
    const list = postsOf('timeline');
    const index = focusedIndexOf('timeline');
    if (index >= 0 && index < list.length) rememberedUri = list[index].getAttribute('data-uri') ?? '';
  }
  if (!append) {
    state.timelineCursor = '';
    container?.replaceChildren();
    setMenu(container, '', false);
    setPostsOf('timeline', [], -1);
  }

  try {
    const page = await fetchTimelinePage(state.timelineCursor);
    if (mine !== generation) return;
    if (page?.posts) {
      const list = postsOf('timeline');
      const reader = focusedIndexOf('timeline');
      const plan = planTimelinePage(page.posts, {
        hideReplies: state.hideReplies,
        listedUris: list.map((item) => item.getAttribute('data-uri')),
      });
      for (const planned of plan) {
        const element = timelineItem(planned, list.length, startsBare(list.length, reader));
        container?.append(element);
        list.push(element);
      }
      state.timelineCursor = page.cursor ?? '';
      if (state.hideReplies && plan.length < REFILL_BELOW && state.timelineCursor && pass < MAX_PASSES) {
        await loadTimeline(true, keepFocus, pass + 1, mine);
        return;
      }
    }

    state.tabStates.timeline.loaded = true;
    const list = postsOf('timeline');
    setMenu(container, 'Timeline', list.length > 0);
    announce(`Feed carregado com ${list.length} posts. ${state.hideReplies ? 'Respostas ocultas.' : ''}`);

    if (!append && list.length > 0) {
      let index = 0;
      if (keepFocus && rememberedUri) {
        const found = list.findIndex((item) => item.getAttribute('data-uri') === rememberedUri);
        if (found >= 0) index = found;
      }
      setPostsOf('timeline', list, index);
      if (mayFocus('timeline')) focusItem(index);
    }
  } catch (error) {
    if (mine === generation) sayFailure('Erro ao carregar feed', error);
  } finally {
    if (mine === generation) container?.setAttribute('aria-busy', 'false');
  }
}

function newPostsText(count) {
  return count === 1 ? '1 novo post no topo.' : `${count} novos posts no topo.`;
}

// What of `posts` the timeline would list that it does not list yet.
function unlistedOf(posts) {
  return planTimelinePage(posts, {
    hideReplies: state.hideReplies,
    listedUris: postsOf('timeline').map((item) => item.getAttribute('data-uri')),
  });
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
  const mine = generation;
  const page = await fetchTimelinePage('');
  if (mine !== generation || document.querySelector('dialog[open]')) return;
  const list = postsOf('timeline');
  const plan = unlistedOf(page?.posts);
  if (plan.length === 0) return;
  const added = plan.map((planned) => timelineItem(planned, -1));
  const focused = focusedIndexOf('timeline');
  // The focused post stays where it is on screen too.
  const anchor = list[focused];
  const anchorTop = anchor?.getBoundingClientRect().top;
  const container = document.getElementById('feed-items');
  container?.prepend(...added);
  setMenu(container, 'Timeline', true);
  if (anchor) window.scrollBy(0, anchor.getBoundingClientRect().top - anchorTop);
  const updated = [...added, ...list];
  updated.forEach((item, index) => item.setAttribute('data-index', String(index)));
  const index = focused >= 0 ? focused + added.length : focused;
  setPostsOf('timeline', updated, index);
  rove(updated, updated[Math.max(index, 0)]);
  announce(newPostsText(added.length));
}

registerTab('timeline', {
  load: () => loadTimeline(),
  reload: (keepFocus) => loadTimeline(false, keepFocus),
  loadMore: () => {
    announce('Carregando mais posts...');
    loadTimeline(true);
  },
  refresh: (seen) => addNewPostsOnTop(seen).catch((error) => console.error('timeline refresh failed:', error)),
});
