// The words of the account menu and of the news of other accounts, apart
// from the page so that they can be tested on their own.

const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;

// "2 notificações não lidas, 1 mensagem não lida"; a count that could not be
// read is said so.
export function unreadText({ unreadNotifications, unreadMessages }) {
  const notifications = Number.isInteger(unreadNotifications)
    ? counted(unreadNotifications, 'notificação não lida', 'notificações não lidas')
    : 'notificações indisponíveis';
  const messages = Number.isInteger(unreadMessages)
    ? counted(unreadMessages, 'mensagem não lida', 'mensagens não lidas')
    : 'mensagens indisponíveis';
  return `${notifications}, ${messages}`;
}

// An account's item in the menu.
export function accountLabel(account) {
  const active = account.active ? ', conta ativa' : '';
  return `@${account.handle}${active}: ${unreadText(account)}`;
}

// What is said when another account's counts rose, once per rise:
// "2 notificações novas em @outra.conta", "1 mensagem nova em @outra.conta",
// or both joined.
export function otherAccountNewsText({ handle, notifications, messages }) {
  const parts = [];
  if (notifications > 0) parts.push(counted(notifications, 'notificação nova', 'notificações novas'));
  if (messages > 0) parts.push(counted(messages, 'mensagem nova', 'mensagens novas'));
  if (parts.length === 0 || !handle) return '';
  return `${parts.join(' e ')} em @${handle}`;
}

// What is said once the page shows the account switched to.
export function switchedText(account) {
  return `Conta @${account.handle}: ${unreadText(account)}.`;
}
