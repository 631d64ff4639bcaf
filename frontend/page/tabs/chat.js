// The chat tab: the list of conversations, or one conversation with its
// messages and a one-line message input, both inside `chat-list`. The view
// asked for last is the one on show: an answer for a view no longer asked
// for is dropped, and so is an answer older than one already shown.
import { ChatService, SocialService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { runAction, sayFailure } from '../core/failure.js';
import { confirmDialog, menuDialog, promptDialog } from '../core/dialogs.js';
import { byId, el } from '../core/dom.js';
import { menuItemOf, rove, setMenu } from '../core/menu.js';
import { lists, state } from '../core/state.js';
import { onAccountChange } from '../core/account-change.js';
import { keptPosition, placeAmongOldestFirst, placesOf, returnText } from '../core/reading-position.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';
import { conversationItem, messageItem, requestItem } from './chat-items.js';
import {
  conversationText, listLoadedText, newMessagesText, reactionChoices, reactionDoneText, requestText,
} from './chat-rules.js';

// The conversations, or the messages of the one on show.
const chatList = lists.chat;

// --- The view asked for last ------------------------------------------------------

// { kind: 'list' } or { kind: 'conversation', convoId, deleted }; `newest`
// numbers the newest answer shown, `shown` tells whether one was.
let current = { kind: 'none' };
let requests = 0;
onAccountChange(() => {
  current = { kind: 'none' };
});
const STALE = Symbol('stale');

function askFor(view) {
  current = { ...view, newest: 0, shown: false };
  return current;
}

// The answer to `request` for `view`, or STALE when the view is no longer
// the one asked for or a newer answer for it was shown already.
async function answerFor(view, request) {
  const number = ++requests;
  const isFresh = () => view === current && number > view.newest;
  let answer;
  try {
    answer = await request;
  } catch (error) {
    if (!isFresh()) return STALE;
    throw error;
  }
  if (!isFresh()) return STALE;
  view.newest = number;
  return answer;
}

function button(id, text, onClick, props = {}) {
  const node = el('button', { type: 'button', id, ...props }, text);
  node.addEventListener('click', onClick);
  return node;
}

// --- The conversation list ----------------------------------------------------------

export async function loadConversations(more = false) {
  if (more) {
    announce('Todos os chats recentes foram carregados.');
    return;
  }
  await showList(askFor({ kind: 'list' }), { quiet: false });
}

function listView(panel) {
  const items = el('div', { id: 'chat-list-items' });
  panel.replaceChildren(
    el('div', { className: 'chat-toolbar' }, el('h3', {}, 'Suas Mensagens'),
      button('btn-new-chat', '+ Novo Chat', startNewChat)),
    items);
  return items;
}

// The items of a list as its answer would make them: conversations, then
// requests.
const listEntries = ({ convos, requests }) => [
  ...convos.map((convo) => [convo.id, conversationText(convo)]),
  ...requests.map((convo) => [convo.id, requestText(convo)]),
];
const sameList = (items, answer) => {
  const entries = listEntries(answer);
  return items.length === entries.length && items.every((item, i) =>
    item.getAttribute('data-convo-id') === entries[i][0] && item.getAttribute('data-text') === entries[i][1]);
};

// The accepted conversations and the message requests, asked together.
async function conversationsAndRequests() {
  const [convos, requests] = await Promise.all([ChatService.ListConvos(''), ChatService.ListRequests('')]);
  return { convos: convos ?? [], requests: requests ?? [] };
}

// quiet: a background refresh, which changes and says nothing when the list
// is as it was, and says nothing when it fails.
async function showList(view, { quiet }) {
  const panel = byId('chat-list');
  if (!panel) return;
  panel.setAttribute('aria-busy', 'true');
  try {
    const answer = await answerFor(view, conversationsAndRequests());
    if (answer === STALE) return;
    const shown = byId('chat-list-items');
    if (!(quiet && shown && sameList(chatList.items, answer))) putList(panel, shown, answer);
    chatList.loaded = true;
  } catch (error) {
    if (quiet) console.error('chat list failed to load:', error);
    else sayFailure('Erro no chat', error);
  } finally {
    panel.setAttribute('aria-busy', 'false');
  }
}

// The requests' heading and menu after the conversations, only while
// there are requests.
function putRequests(panel, items) {
  byId('chat-requests')?.remove();
  if (items.length === 0) return;
  const menu = el('div', { id: 'chat-request-items' }, ...items);
  setMenu(menu, 'Pedidos de mensagem');
  panel.append(el('section', { id: 'chat-requests', 'aria-labelledby': 'chat-requests-title' },
    el('h3', { id: 'chat-requests-title' }, 'Pedidos de mensagem'), menu));
}

function putList(panel, shown, { convos, requests }) {
  // The focus, when the new list replaces what held it, goes back to the
  // conversation it was on or was just left.
  const hadFocus = panel.contains(document.activeElement);
  const returnTo = state.activeConvoId || (menuItemOf(document.activeElement)?.getAttribute('data-convo-id') ?? '');
  state.activeConvoId = '';
  const container = shown ?? listView(panel);
  const open = (convo) => () => openConversation(convo.id, convo.members, { resume: true });
  const conversations = convos.map((convo, i) => conversationItem(convo, i, open(convo)));
  const asking = requests.map((convo, i) => requestItem(convo, convos.length + i, open(convo)));
  container.replaceChildren(...(conversations.length > 0 ? conversations : [el('p', {}, 'Nenhum chat encontrado.')]));
  setMenu(container, 'Conversas', conversations.length > 0);
  putRequests(panel, asking);
  const items = [...conversations, ...asking];
  chatList.set(items, -1);
  rove(items, items[0]);
  announce(listLoadedText(conversations.length, asking.length));
  if (!hadFocus || panel.contains(document.activeElement) || !mayFocus('chat')) return;
  if (items.length === 0) {
    byId('btn-new-chat')?.focus();
    return;
  }
  focusItem(Math.max(0, items.findIndex((item) => item.getAttribute('data-convo-id') === returnTo)));
}

async function startNewChat() {
  const answer = await promptDialog('Digite o @handle da pessoa para conversar:', '', 'Novo Chat');
  // The "@" the question shows may come typed along.
  const handle = (answer ?? '').replace(/^@/, '');
  if (!handle) return;
  announce(`Buscando perfil de @${handle}...`);
  try {
    const profile = await SocialService.GetProfile(handle);
    if (!profile?.did) throw new Error(`no account ${handle}`);
    const convo = await ChatService.GetConvoForMembers([profile.did]);
    if (!convo?.id) throw new Error(`no conversation with ${handle}`);
    openConversation(convo.id, profile.displayName || profile.handle);
  } catch (error) {
    console.error('new conversation not opened:', error);
    announceAssertive('Não foi possível encontrar a pessoa com este handle.');
  }
}

// --- One conversation ----------------------------------------------------------------

// refresh: ask again for the conversation on show (after sending), keeping
// its heading, buttons and input. resume: opened from the list, to read on
// from the message the reader was on (opened to write, the input has the
// focus).
export async function openConversation(convoId, title, { refresh = false, resume = false } = {}) {
  if (refresh) {
    await refreshConversation(convoId, { sayNew: false });
    return;
  }
  const view = askFor({ kind: 'conversation', convoId, deleted: new Set() });
  state.activeConvoId = convoId;
  conversationView(convoId, title);
  chatList.set([], -1);
  if (mayFocus('chat')) byId('chat-input')?.focus();
  await showMessages(view, { sayNew: false, asked: resume ? keptPosition('chat') : null });
}

const MESSAGES_BELOW = { none: 'Nenhuma mensagem nova', one: 'mensagem nova', many: 'mensagens novas', where: 'abaixo' };

async function refreshConversation(convoId, { sayNew }) {
  if (current.kind !== 'conversation' || current.convoId !== convoId || !byId('chat-messages')) return;
  await showMessages(current, { sayNew });
}

function conversationView(convoId, title) {
  const input = el('input', { type: 'text', id: 'chat-input', required: true, placeholder: 'Digite sua mensagem' });
  const form = el('form', { id: 'chat-send-form', className: 'chat-send-form' },
    input, el('button', { type: 'submit' }, 'Enviar'));
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    sendMessage(convoId, title, input);
  });
  byId('chat-list')?.replaceChildren(
    el('div', { className: 'chat-toolbar' },
      button('btn-back-chat', 'Voltar para lista de chats (Esc)', () => loadConversations(), { tabindex: '0' }),
      el('div', { className: 'chat-toolbar-end' },
        button('btn-mute-chat', 'Mutar Chat', () => muteConversation(convoId)),
        button('btn-leave-chat', 'Sair', () => leaveConversation(convoId), { className: 'btn-danger' }))),
    el('h3', {}, `Conversa com ${title}`),
    el('div', { id: 'chat-messages', 'aria-live': 'polite' }, 'Carregando...'),
    form);
}

// sayNew: a background refresh says how many messages came since the last
// answer shown. asked: the conversation's kept position being read, when it
// opens from the list: with newer messages after it, the focus goes back to
// it rather than to the input.
async function showMessages(view, { sayNew, asked = null }) {
  try {
    const [answer, kept] = await Promise.all([answerFor(view, ChatService.GetMessages(view.convoId, '')), asked]);
    const container = byId('chat-messages');
    if (answer === STALE || !container) return;
    const messages = (answer?.messages ?? []).filter((message) => !view.deleted.has(message.id));
    const first = !view.shown;
    view.shown = true;
    const added = putMessages(container, view, messages, first);
    if (added === null) return;
    if (messages.length > 0) markRead(view.convoId, messages[0].id);
    const place = first ? placeAmongOldestFirst(placesOf(chatList.items), kept) : null;
    if (place?.newer > 0 && mayFocus('chat')) {
      focusItem(place.index);
      announce(returnText(place, MESSAGES_BELOW));
      return;
    }
    if (first && mayFocus('chat') && !byId('chat-list')?.contains(document.activeElement)) byId('chat-input')?.focus();
    if (sayNew && !first && added > 0) announce(newMessagesText(added));
  } catch (error) {
    console.error('chat messages failed to load:', error);
  }
}

const messageIdOf = (item) => item.getAttribute('data-message-id');

// An item on show stays while its message is as it was; one whose reactions
// changed is made anew.
const sameMessage = (item, message) => item.getAttribute('data-reactions') === (message.reactions ?? '')
  && item.getAttribute('data-own-reactions') === JSON.stringify(message.ownReactions ?? []);

// Puts the messages (newest first, as the service sends them) on show,
// oldest first. The items already on show stay as they are, so the focused
// message keeps the focus and its place on screen; a focused message that
// is gone hands the focus to the one now at its position. Returns how many
// messages are new, or null when nothing changed. A message whose reactions
// changed is made anew in its place.
function putMessages(container, view, messages, first) {
  const previous = chatList.items;
  const ordered = [...messages].reverse();
  const unchanged = previous.length === ordered.length
    && previous.every((item, i) => messageIdOf(item) === ordered[i].id && sameMessage(item, ordered[i]));
  if (unchanged && !first) return null;

  const focusedAt = chatList.focusedIndex;
  const focused = chatList.focused;
  const hadFocus = !!focused?.contains(document.activeElement);
  const focusedTop = focused?.getBoundingClientRect().top;

  const kept = new Map(previous.filter((item) => item.parentNode === container).map((item) => [messageIdOf(item), item]));
  const keep = (message) => {
    const item = kept.get(message.id);
    return item && sameMessage(item, message) ? item : null;
  };
  const items = ordered.map((message, i) => keep(message) ?? messageItem(message, i, (item) => deleteMessage(view, item)));
  const wanted = new Set(items);
  for (const node of [...container.childNodes]) if (!wanted.has(node)) node.remove();
  let next = container.firstChild;
  for (const item of items) {
    if (item === next) next = item.nextSibling;
    else container.insertBefore(item, next);
  }
  setMenu(container, 'Mensagens', items.length > 0);

  const stays = focused ? items.indexOf(focused) : -1;
  const index = stays >= 0 ? stays : Math.min(focusedAt, items.length - 1);
  chatList.set(items, index);
  rove(items, items[Math.max(index, 0)]);
  if (stays >= 0 && focused.isConnected) window.scrollBy(0, focused.getBoundingClientRect().top - focusedTop);
  if (hadFocus && index >= 0 && !items[index].contains(document.activeElement) && mayFocus('chat')) focusItem(index);
  return ordered.filter((message) => !kept.has(message.id)).length;
}

function markRead(convoId, messageId) {
  ChatService.UpdateReadStatus(convoId, messageId)
    .catch((error) => console.error('conversation not marked read:', error));
}

async function sendMessage(convoId, title, input) {
  const text = input.value;
  if (!text) return;
  announce('Enviando mensagem...');
  try {
    await ChatService.SendMessage(convoId, text);
    announceAssertive('Enviado.');
    // What was typed while the message went stays.
    if (input.value === text) input.value = '';
    openConversation(convoId, title, { refresh: true });
  } catch (error) {
    sayFailure('Erro ao enviar', error);
  }
}

async function deleteMessage(view, item) {
  if (!await confirmDialog('Apagar esta mensagem para você?', 'Apagar Mensagem')) return;
  const messageId = messageIdOf(item);
  try {
    await ChatService.DeleteMessage(view.convoId, messageId);
    view.deleted.add(messageId);
    announceAssertive('Mensagem apagada.');
    removeMessage(item);
  } catch (error) {
    sayFailure('Erro ao apagar mensagem', error);
  }
}

// Takes the item out of the page and the tab's list; the focus, when it
// was on the item or fell to the page, goes to its neighbour.
function removeMessage(item) {
  const container = item.parentNode;
  const lostFocus = item.contains(document.activeElement) || document.activeElement === document.body;
  item.remove();
  const index = chatList.remove(item);
  if (index === null) return;
  setMenu(container, 'Mensagens', chatList.items.length > 0);
  if (index >= 0) {
    rove(chatList.items, chatList.items[index]);
    if (lostFocus && mayFocus('chat')) focusItem(index);
  }
}

// The reaction menu on message `item`: a reaction chosen is added, or
// taken back when it is already the user's; the message then says its
// reactions as the network has them.
async function reactToMessage(item) {
  const messageId = messageIdOf(item);
  const view = current;
  if (view.kind !== 'conversation' || !messageId) return;
  let own = [];
  try {
    own = JSON.parse(item.getAttribute('data-own-reactions') ?? '[]');
  } catch {
    own = [];
  }
  const choices = reactionChoices(own);
  const value = await menuDialog('Reagir à mensagem', choices);
  if (value === null) return;
  const choice = choices.find((each) => each.value === value);
  const react = choice.own ? ChatService.RemoveReaction : ChatService.AddReaction;
  const { ok } = await runAction({ done: reactionDoneText(choice), failure: 'Erro ao reagir' },
    () => react(view.convoId, messageId, value));
  if (ok) await refreshConversation(view.convoId, { sayNew: false });
}

async function muteConversation(convoId) {
  try {
    await ChatService.MuteConvo(convoId);
    announceAssertive('Conversa mutada com sucesso.');
  } catch (error) {
    sayFailure('Erro ao mutar conversa', error);
  }
}

async function leaveConversation(convoId) {
  if (!await confirmDialog('Deseja realmente sair desta conversa?', 'Sair da Conversa')) return;
  try {
    await ChatService.LeaveConvo(convoId);
    announceAssertive('Você saiu da conversa.');
    loadConversations();
  } catch (error) {
    sayFailure('Erro ao sair da conversa', error);
  }
}

// --- Message requests ------------------------------------------------------------

const requestIdOf = (item) => (item?.getAttribute('data-status') === 'request' ? item.getAttribute('data-convo-id') : '');

// Accepting moves the request among the conversations, the focus with it.
async function acceptRequest(item) {
  const convoId = requestIdOf(item);
  if (!convoId) return;
  const { ok } = await runAction({ progress: 'Aceitando pedido...', done: 'Pedido aceito. A conversa está na sua lista.',
    failure: 'Erro ao aceitar pedido' }, () => ChatService.AcceptConvo(convoId));
  if (ok) loadConversations();
}

// Declining leaves the conversation: it goes from the list, for good.
async function declineRequest(item) {
  const convoId = requestIdOf(item);
  if (!convoId) return;
  if (!await confirmDialog('Recusar este pedido de mensagem? A conversa sai da sua lista.', 'Recusar Pedido')) return;
  const { ok } = await runAction({ done: 'Pedido recusado.', failure: 'Erro ao recusar pedido' },
    () => ChatService.LeaveConvo(convoId));
  if (ok) loadConversations();
}

// --- Background refresh ----------------------------------------------------------------

// Run on "new_chat_messages".
export async function refreshChat() {
  if (state.currentTab !== 'chat') {
    chatList.loaded = false;
    return;
  }
  if (!state.activeConvoId) {
    await showList(current.kind === 'list' ? current : askFor({ kind: 'list' }), { quiet: true });
    return;
  }
  await refreshConversation(state.activeConvoId, { sayNew: true });
}

registerTab('chat', {
  load: () => loadConversations(),
  reload: () => loadConversations(),
  loadMore: () => {
    if (state.activeConvoId) return;
    announce('Carregando mais chats...');
    loadConversations(true);
  },
  refresh: refreshChat,
  openConversation,
  isRequest: (item) => !!requestIdOf(item),
  acceptRequest,
  declineRequest,
  onMessage: (item) => !!state.activeConvoId && !!item?.hasAttribute('data-message-id'),
  reactToMessage,
});
