// The notifications tab: the account's notifications as items in
// notification mode, likes and reposts of one post merged when the format
// is combined, narrowed to mentions, replies and quotes on demand; every
// load marks them seen.
import { NotificationsService } from '../core/api.js';
import { announce, announceEndOfList } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { createPostElement } from '../posts/post-element.js';
import { el } from '../core/dom.js';
import { setMenu } from '../core/menu.js';
import { keptPosition, loadedText, markReadUpTo, placeOf, placesOf } from '../core/reading-position.js';
import { lists, state } from '../core/state.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';
import {
  groupNotifications, hydratedPostOf, isMentionLike, isRepostOfRepost, notificationPost, notificationText,
} from './notification-rules.js';

const notifications = lists.notifications;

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
// is as it was; options.resume: the tab opened anew, which goes back to
// where the reader stopped.
export async function loadNotifications({ append = false, keepFocus = false, quiet = false, resume = false } = {}) {
  const container = document.getElementById('notif-items');
  if (!container) return;
  if (append && !notifications.cursor) {
    announceEndOfList('Fim das notificações alcançado.');
    return;
  }
  // What the list shows stays until the answer: a background refresh
  // compares it with the answer.
  const mine = notifications.claim();
  const focusedKey = keepFocus ? notifications.focusedKey() : '';
  const asked = resume && !append ? keptPosition('notifications') : null;
  try {
    const [result, kept] = await notifications.whileBusy(container, mine,
      () => Promise.all([NotificationsService.GetNotifications(append ? notifications.cursor : ''), asked]));
    if (!notifications.isLatest(mine)) return;
    notifications.cursor = result?.cursor ?? '';
    notifications.loaded = true;
    if (!result?.notifications) {
      // A page past the last one ends the list.
      if (append) announceEndOfList('Fim das notificações alcançado.');
      else showNothing(container);
      return;
    }
    const items = buildItems(result.notifications, postsByAddress(result));
    const unchanged = quiet && listShape(items) === listShape([...container.querySelectorAll(':scope > .post-item')]);
    if (!unchanged) showItems(container, items, { append, focusedKey, quiet, kept });
    markSeen();
  } catch (error) {
    if (!notifications.isLatest(mine)) return;
    if (!append && !quiet) showNothing(container, false);
    sayFailure('Erro ao carregar notificações', error);
  }
}

function showNothing(container, saySo = true) {
  container.replaceChildren();
  setMenu(container, '', false);
  notifications.set([], -1);
  if (saySo) container.append(el('p', {}, 'Nenhuma notificação.'));
}

const NOTIFICATIONS_ABOVE = { none: 'Nenhuma notificação nova', one: 'notificação nova', many: 'notificações novas' };

// The items the filter leaves on show are the list; the hidden ones stay in
// the page, out of it. kept: the list's kept position when it was opened
// anew.
function showItems(container, items, { append, focusedKey, quiet, kept }) {
  const wasAt = notifications.focusedIndex;
  if (append) container.append(...items);
  else container.replaceChildren(...items);
  const shown = items.filter((item) => !item.hidden);
  notifications.set(append ? [...notifications.items, ...shown] : shown);
  const count = notifications.items.length;
  setMenu(container, 'Notificações', count > 0);
  const place = append ? null : placeOf(placesOf(notifications.items), kept);
  if (!quiet) announce(loadedText(`${count} notificações carregadas.`, place, NOTIFICATIONS_ABOVE));
  if (append) return;
  markReadUpTo(notifications, place);
  // The kept place of a list opened anew; else the focused item's place
  // when it is gone; the first item on a load that had none.
  notifications.focusedIndex = place ? place.index : notifications.indexToRefocus(focusedKey, wasAt);
  const index = notifications.focusedIndex;
  if (index >= 0 && mayFocus('notifications') && (focusedKey || wasAt < 0 || !quiet)) focusItem(index);
}

function markSeen() {
  NotificationsService.UpdateSeen(new Date().toISOString())
    .catch((error) => console.error('notifications not marked seen:', error));
}

registerTab('notifications', {
  load: () => loadNotifications({ resume: true }),
  reload: (keepFocus) => loadNotifications({ keepFocus }),
  loadMore: () => loadNotifications({ append: true }),
  refresh: () => loadNotifications({ keepFocus: true, quiet: true }),
});
