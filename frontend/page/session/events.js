// Reactions to the events the services' poller pushes to the page: the page
// polls nothing itself.
import { NotificationsService } from '../core/api.js';
import { onEvent, playSound } from '../core/bridge.js';
import { announce } from '../core/announce.js';
import { lists, state } from '../core/state.js';
import { onAccountChange } from '../core/account-change.js';
import { tabEntry } from '../core/tabs.js';
import { soundOfNewNotifications } from '../tabs/notification-rules.js';

const NEAR_TOP_PX = 100;

const nearTop = () => window.scrollY < NEAR_TOP_PX;

// A background refresh says nothing and keeps the focused item; it waits
// while the reader is scrolled down the list.
function refreshNotifications() {
  if (nearTop()) tabEntry('notifications')?.refresh?.();
}

// The refresh keeps the reader's place, so it runs however far down the
// page is scrolled; the posts the poller read tell whether anything is new.
function onNewTimelinePosts(posts) {
  if (state.currentTab === 'timeline') tabEntry('timeline')?.refresh?.(posts);
}

// The time of the newest notification already sounded.
let notificationsHeardUpTo = '';
onAccountChange(() => {
  notificationsHeardUpTo = '';
});

// The kind of what came is told by its sound, once the newest notifications
// are read; the words come at once. A read that fails only misses the sound.
async function soundNewNotifications(unread) {
  try {
    const page = await NotificationsService.GetNotifications('');
    const notifications = page?.notifications ?? [];
    const sound = soundOfNewNotifications(notifications, unread, notificationsHeardUpTo);
    notificationsHeardUpTo = notifications[0]?.indexedAt ?? notificationsHeardUpTo;
    if (sound) playSound(sound);
  } catch (error) {
    console.error('reading the new notifications for their sound failed:', error);
  }
}

function onNewNotifications(unread) {
  soundNewNotifications(Number(unread) || 0);
  if (state.currentTab === 'notifications') {
    refreshNotifications();
    return;
  }
  lists.notifications.loaded = false;
  announce('Novas notificações recebidas');
}

function onNewChatMessages() {
  playSound('message');
  if (state.currentTab === 'chat') {
    tabEntry('chat')?.refresh?.();
    return;
  }
  lists.chat.loaded = false;
  announce('Novas mensagens de chat recebidas');
}

export function subscribeToEvents() {
  onEvent('new_timeline_posts', onNewTimelinePosts);
  onEvent('new_notifications', onNewNotifications);
  onEvent('new_chat_messages', onNewChatMessages);
}
