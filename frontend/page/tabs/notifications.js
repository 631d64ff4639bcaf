// The notifications tab: the account's notifications as items in
// notification mode, likes and reposts of one post merged when the format
// is combined, narrowed to mentions, replies and quotes on demand; every
// load marks them seen.
import { NotificationsService } from '../core/api.js';
import { announce } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { createPostElement } from '../posts/post-element.js';
import { el } from '../core/dom.js';
import { setMenu } from '../core/menu.js';
import { focusedIndexOf, postsOf, setPostsOf, state } from '../core/state.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';
import {
  groupNotifications, hydratedPostOf, isMentionLike, isRepostOfRepost, notificationPost, notificationText,
} from './notification-rules.js';

let generation = 0;

// The posts the notifications are about, by address: the service read them
// for the notification texts and sends them along.
const postsByAddress = (result) => new Map((result.posts ?? []).map((post) => [post.uri, post]));

// Each notification's item, in list order; the filtered-out ones hidden.
function buildItems(notifications, posts) {
  const records = state.notificationFormat === 'combined'
    ? groupNotifications(notifications, posts, state.loggedInHandle) : notifications;
  return records.map((notification) => {
    const hydrated = hydratedPostOf(notification, posts);
    const repostOfRepost = notification.repostOfRepost ?? isRepostOfRepost(notification, posts, state.loggedInHandle);
    const text = notificationText(notification, repostOfRepost);
    const element = createPostElement(notificationPost(notification, hydrated, text, repostOfRepost), 0, true,
      notification.reason);
    if (state.showOnlyMentions && !isMentionLike(notification.reason)) element.hidden = true;
    return element;
  });
}

// What a list shows, to tell whether a background refresh changed anything.
const listShape = (items) => items.map((item) => [item.getAttribute('data-uri'), item.getAttribute('data-author'),
  item.getAttribute('data-text'), item.hidden].join('\n')).join('\n\n');

// options.append: J at the last item; options.keepFocus: F5 and background
// refreshes keep the focused item (by its address); options.quiet: a
// background refresh, which says nothing and changes nothing when the list
// is as it was.
export async function loadNotifications({ append = false, keepFocus = false, quiet = false } = {}) {
  const container = document.getElementById('notif-items');
  if (!container) return;
  if (append && !state.notificationsCursor) {
    announce('Fim das notificações alcançado.');
    return;
  }
  generation += 1;
  const mine = generation;
  const previous = postsOf('notifications');
  const focusedUri = keepFocus ? previous[focusedIndexOf('notifications')]?.getAttribute('data-uri') ?? '' : '';
  container.setAttribute('aria-busy', 'true');
  try {
    const result = await NotificationsService.GetNotifications(append ? state.notificationsCursor : '');
    if (mine !== generation) return;
    const notifications = result?.notifications;
    if (!notifications) {
      // A page past the last one ends the list.
      state.notificationsCursor = result?.cursor ?? '';
      if (append) announce('Fim das notificações alcançado.');
      else showNothing(container);
    } else {
      const items = buildItems(notifications, postsByAddress(result));
      state.notificationsCursor = result.cursor ?? '';
      const unchanged = quiet && listShape(items) === listShape([...container.querySelectorAll(':scope > .post-item')]);
      if (!unchanged) showItems(container, items, { append, focusedUri, quiet });
      markSeen();
    }
    state.tabStates.notifications.loaded = true;
  } catch (error) {
    if (mine !== generation) return;
    if (!append && !quiet) showNothing(container, false);
    sayFailure('Erro ao carregar notificações', error);
  } finally {
    if (mine === generation) container.setAttribute('aria-busy', 'false');
  }
}

function showNothing(container, saySo = true) {
  container.replaceChildren();
  setMenu(container, '', false);
  setPostsOf('notifications', [], -1);
  if (saySo) container.append(el('p', {}, 'Nenhuma notificação.'));
}

function showItems(container, items, { append, focusedUri, quiet }) {
  const list = append ? postsOf('notifications') : [];
  if (append) container.append(...items);
  else container.replaceChildren(...items);
  for (const item of items) {
    if (item.hidden) continue;
    item.setAttribute('data-index', String(list.length));
    list.push(item);
  }
  setMenu(container, 'Notificações', list.length > 0);
  if (!quiet) announce(`${list.length} notificações carregadas.`);
  if (append) {
    setPostsOf('notifications', list);
    return;
  }
  const kept = focusedUri ? list.findIndex((item) => item.getAttribute('data-uri') === focusedUri) : -1;
  const wasAt = focusedIndexOf('notifications');
  // The focused item's place when it is gone; the first item on a load
  // that had none.
  let index = kept >= 0 ? kept : Math.min(wasAt, list.length - 1);
  if (index < 0 && list.length > 0) index = 0;
  setPostsOf('notifications', list, index);
  if (index >= 0 && mayFocus('notifications') && (focusedUri || wasAt < 0 || !quiet)) focusItem(index);
}

function markSeen() {
  NotificationsService.UpdateSeen(new Date().toISOString())
    .catch((error) => console.error('notifications not marked seen:', error));
}

registerTab('notifications', {
  load: () => loadNotifications(),
  reload: (keepFocus) => loadNotifications({ keepFocus }),
  loadMore: () => loadNotifications({ append: true }),
  refresh: () => loadNotifications({ keepFocus: true, quiet: true }),
});
