// Reactions to the events the services push to the page.
import { onEvent } from './bridge.js';
import { announce } from './announce.js';
import { state } from './state.js';

function markStaleAndAnnounce(tabKey, message) {
  if (state.currentTab === tabKey) return;
  state.tabStates[tabKey].loaded = false;
  announce(message);
}

export function subscribeToEvents() {
  onEvent('new_notifications', () =>
    markStaleAndAnnounce('notifications', 'Novas notificações recebidas'));
  onEvent('new_chat_messages', () =>
    markStaleAndAnnounce('chat', 'Novas mensagens de chat recebidas'));
}
