// The chat tab's items: one menu item per conversation and one per message,
// each carrying its spoken text, and the post a message carries shown
// inside it.
import { FeedService } from '../core/api.js';
import { el } from '../core/dom.js';
import { makeMenuItem } from '../core/menu.js';
import { createPostElement, formatPostDate, linkifyText } from '../posts/post-element.js';
import { webAppBaseNow } from './settings.js';
import { speakBy } from '../core/spoken.js';
import {
  attachedPostUri, conversationFields, conversationText, messageFields, messageText, requestText,
} from './chat-rules.js';

// What a conversation's item shows, hidden from screen readers (the item
// says its own text): the members, the last message, and a footer.
function conversationBody(convo, footer) {
  return el('div', { 'aria-hidden': 'true' },
    el('div', { className: 'post-header' }, el('strong', {}, 'Conversa com:'), ' ', convo.members ?? ''),
    el('div', { className: 'post-content' }, el('p', {}, el('strong', {}, 'Última:'), ' ', convo.lastMessage ?? '')),
    el('footer', {}, el('small', {}, footer)));
}

function convoItem(convo, index, onOpen, className) {
  const item = makeMenuItem(el('div', { className: `post-item ${className}` }), index === 0, onOpen);
  item.setAttribute('data-index', String(index));
  item.setAttribute('data-convo-id', convo.id ?? '');
  item.setAttribute('data-author', convo.members ?? '');
  item.setAttribute('data-status', convo.status ?? '');
  return item;
}

// onOpen(): Enter, Space or a click on the item (core/menu.js).
export function conversationItem(convo, index, onOpen) {
  const item = convoItem(convo, index, onOpen, 'chat-convo');
  speakBy(item, () => ({ kind: 'chatConversation', fields: conversationFields(convo) }));
  item.setAttribute('data-text', conversationText(convo));
  item.append(conversationBody(convo, convo.muted ? 'Silenciada' : `${convo.unreadCount ?? 0} não lidas`));
  return item;
}

// A message request: a conversation that someone the user does not follow
// started, waiting to be accepted or declined.
export function requestItem(convo, index, onOpen) {
  const item = convoItem(convo, index, onOpen, 'chat-request');
  const text = requestText(convo);
  item.setAttribute('data-text', text);
  item.setAttribute('aria-label', text);
  item.append(conversationBody(convo, 'Pedido de mensagem'));
  return item;
}

// The post at `uri`, asked for at once and put into the box when it comes;
// a post that cannot be read leaves its address.
function attachedPost(messageId, uri) {
  const box = el('div', { id: `chat-embed-${messageId}`, className: 'chat-embed' }, 'Carregando post anexado...');
  FeedService.GetPosts([uri])
    .then((result) => {
      const [post] = result?.posts ?? [];
      if (!post) throw new Error(`no post at ${uri}`);
      const element = createPostElement(post, 0);
      // Not an item of the tab's list: only the message is a tab stop.
      element.tabIndex = -1;
      box.replaceChildren(element);
    })
    .catch((error) => {
      console.error('attached post not shown:', error);
      box.replaceChildren(el('strong', {}, 'Link anexado:'), ' ', ...linkifyText(uri));
    });
  return box;
}

// onDelete(item): the item's "Apagar" button.
export function messageItem(message, index, onDelete) {
  const date = message.sentAt ? formatPostDate(message.sentAt) : '';
  const text = messageText(message, date);
  const item = makeMenuItem(el('div', { className: 'post-item chat-message' }), index === 0);
  speakBy(item, () => ({ kind: 'chatMessage', fields: messageFields(message, date) }));
  item.setAttribute('data-message-id', message.id ?? '');
  item.setAttribute('data-created-at', message.sentAt ?? '');
  item.setAttribute('data-index', String(index));
  item.setAttribute('data-text', text);
  item.setAttribute('data-reactions', message.reactions ?? '');
  item.setAttribute('data-own-reactions', JSON.stringify(message.ownReactions ?? []));

  const remove = el('button', { type: 'button', className: 'btn-delete-msg', dataset: { id: message.id ?? '' } }, 'Apagar');
  remove.addEventListener('click', (event) => {
    event.stopPropagation();
    onDelete(item);
  });
  const reply = message.replyToMessageText
    ? el('div', { className: 'chat-reply', 'aria-hidden': 'true' },
      el('strong', {}, 'Respondendo a:'), ' ', ...linkifyText(message.replyToMessageText))
    : null;
  const uri = attachedPostUri(message, webAppBaseNow());
  item.append(
    reply,
    el('div', { className: 'chat-message-header' },
      el('span', { 'aria-hidden': 'true' }, el('strong', {}, `${message.sender ?? ''}:`), date ? ' ' : null,
        date ? el('small', {}, date) : null),
      remove),
    el('div', { className: 'post-content', 'aria-hidden': 'true' }, el('p', {}, ...linkifyText(message.text ?? ''))),
    message.reactions ? el('div', { className: 'chat-reactions', 'aria-hidden': 'true' }, message.reactions) : null,
    uri ? attachedPost(message.id ?? '', uri) : null);
  return item;
}
