// The chat tab's texts as plain functions (no DOM): what a conversation and
// a message say, the post a message carries, and the word for new messages.
// chat-items.js builds the items from them.
import { spokenText } from '../core/spoken.js';
import { spokenLine } from '../core/format.js';
import { defaultTemplate } from '../core/spoken-templates.js';

// A conversation's fields for its spoken template: its members, its last
// message, its unread count, and the piece after them: ". 3 não lidas"
// only when there is something unread; a muted conversation ". Silenciada"
// instead, its unread messages counting for nothing.
export function conversationFields({ members, lastMessage, unreadCount, muted }) {
  let situation = unreadCount > 0 ? `. ${unreadCount} não lidas` : '';
  if (muted) situation = '. Silenciada';
  return {
    participantes: (members ?? '').trim(), ultima_mensagem: lastMessage ?? '',
    nao_lidas: String(unreadCount ?? 0), situacao: situation,
  };
}

// "Conversa com a.test b.test. última mensagem. 3 não lidas", as the
// default template says it.
export const conversationText = (convo) => spokenText('chatConversation', conversationFields(convo),
  defaultTemplate('chatConversation'));

// What a message request says: who asks, and what they wrote last.
export const requestText = ({ members, lastMessage }) =>
  spokenLine(`Pedido de mensagem de ${(members ?? '').trim()}. ${lastMessage ?? ''}`);

// What the list says once loaded: its conversations, then its requests
// when there are any.
export function listLoadedText(conversations, requests) {
  const said = conversations > 0 ? `${conversations} chats carregados.` : 'Nenhum chat.';
  if (requests === 0) return said;
  return `${said} ${requests === 1 ? '1 pedido de mensagem.' : `${requests} pedidos de mensagem.`}`;
}

// A message's fields: the message it answers, its sender and date, its
// text; `date` is the date as the page shows it ('' for none).
export function messageFields({ sender, text, replyToMessageText, reactions }, date) {
  return {
    reacoes: reactions ?? '', com_reacoes: reactions ? `. Reações: ${reactions}` : '',
    remetente: sender ?? '', tempo: date, texto: text ?? '', mensagem_respondida: replyToMessageText ?? '',
    respondendo: replyToMessageText ? `Respondendo a mensagem: ${replyToMessageText}, ` : '',
    cabecalho: sender ? `${sender}${date ? `, ${date}` : ''}: ` : '',
  };
}

// What a message says by the default template: the message it answers, its
// sender and date, its text, then its reactions.
export const messageText = (message, date) => spokenText('chatMessage', messageFields(message, date),
  defaultTemplate('chatMessage'));

// The reactions a message offers, each with its name as said.
export const REACTIONS = [
  ['❤️', 'Coração'], ['👍', 'Joinha'], ['😂', 'Risada'], ['😮', 'Surpresa'], ['😢', 'Tristeza'],
].map(([value, name]) => ({ value, name }));

// The reaction menu's choices for a message whose own reactions (the user's)
// are `own`: a reaction already the user's is taken back when chosen.
export const reactionChoices = (own = []) => REACTIONS.map(({ value, name }) => ({
  value, name, own: own.includes(value), label: own.includes(value) ? `${name}, sua reação: escolher retira` : name,
}));

// What is said once the user's reaction was added or taken back.
export const reactionDoneText = ({ name, own }) => (own ? `Reação ${name} retirada.` : `Você reagiu com ${name}.`);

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
