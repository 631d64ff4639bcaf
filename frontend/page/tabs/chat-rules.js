// The chat tab's texts as plain functions (no DOM): what a conversation and
// a message say, the post a message carries, and the word for new messages.
// chat-items.js builds the items from them.
import { spokenLine } from '../core/format.js';

// "Conversa com a.test b.test . última mensagem. 3 não lidas"; the unread
// part only when there is something unread. A muted conversation says
// "Silenciada" instead: its unread messages count for nothing.
export function conversationText({ members, lastMessage, unreadCount, muted }) {
  let unread = unreadCount > 0 ? `. ${unreadCount} não lidas` : '';
  if (muted) unread = '. Silenciada';
  return spokenLine(`Conversa com ${(members ?? '').trim()}. ${lastMessage ?? ''}${unread}`);
}

// What a message says: the message it answers, its sender and date, then
// its text. `date` is the date as the page shows it ('' for none).
export function messageText({ sender, text, replyToMessageText }, date) {
  let spoken = '';
  if (replyToMessageText) spoken += `Respondendo a mensagem: ${replyToMessageText}, `;
  if (sender) spoken += `${sender}${date ? `, ${date}` : ''}: `;
  return spokenLine(spoken + (text ?? ''));
}

const escapeForPattern = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function hostOf(address) {
  try {
    return new URL(address).host;
  } catch {
    return '';
  }
}

// The address of the post a message carries: its embed, else the first
// link in its text to a post on the web app at `webAppBase`
// ("https://<host>/profile/<handle or DID>/post/<record key>"), as an AT URI.
// '' when there is none.
export function attachedPostUri({ embedUri, text }, webAppBase) {
  if (embedUri) return embedUri;
  const host = hostOf(webAppBase);
  if (!text || !host) return '';
  const link = new RegExp(`https?://${escapeForPattern(host)}/profile/([^/\\s]+)/post/([^/?\\s]+)`);
  const found = link.exec(text);
  return found ? `at://${found[1]}/app.bsky.feed.post/${found[2]}` : '';
}

export function newMessagesText(count) {
  return count === 1 ? '1 nova mensagem no fim da conversa.' : `${count} novas mensagens no fim da conversa.`;
}
