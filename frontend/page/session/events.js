// Reactions to the events the services push to the page, and the page's own
// one-minute refresh of the notifications and chat tabs.
import { call, onEvent } from '../core/bridge.js';
import { announce } from '../core/announce.js';
import { state } from '../core/state.js';
import { tabEntry } from '../core/tabs.js';

const REFRESH_MS = 60000;
const NEAR_TOP_PX = 100;

const nearTop = () => window.scrollY < NEAR_TOP_PX;

async function refreshNotifications() {
  if (!nearTop()) return;
  try {
    const result = await call('NotificationsService', 'GetNotifications', '');
    if (result?.notifications) tabEntry('notifications')?.refresh?.();
  } catch (error) {
    console.error('notifications refresh failed:', error);
  }
}

// The refresh keeps the reader's place, so it runs however far down the
// page is scrolled; the posts the poller read tell whether anything is new.
function onNewTimelinePosts(posts) {
  if (state.currentTab === 'timeline') tabEntry('timeline')?.refresh?.(posts);
}

function onNewNotifications() {
  if (state.currentTab === 'notifications') {
    refreshNotifications();
    return;
  }
  state.tabStates.notifications.loaded = false;
  announce('Novas notificações recebidas');
}

function onNewChatMessages() {
  if (state.currentTab === 'chat') {
    tabEntry('chat')?.refresh?.();
    return;
  }
  state.tabStates.chat.loaded = false;
  announce('Novas mensagens de chat recebidas');
}

export function subscribeToEvents() {
  onEvent('new_timeline_posts', onNewTimelinePosts);
  onEvent('new_notifications', onNewNotifications);
  onEvent('new_chat_messages', onNewChatMessages);
}

export function startRefreshTimer() {
  if (state.autoUpdateInterval !== null) clearInterval(state.autoUpdateInterval);
  state.autoUpdateInterval = setInterval(() => {
    if (!state.isAppReady || !state.loggedInHandle) return;
    if (state.currentTab === 'notifications') refreshNotifications();
    else state.tabStates.notifications.loaded = false;
    if (state.currentTab === 'chat') tabEntry('chat')?.refresh?.();
    else state.tabStates.chat.loaded = false;
  }, REFRESH_MS);
}
