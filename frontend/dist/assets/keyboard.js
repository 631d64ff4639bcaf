// The page's one key handler: three ordered tables of rules. The first acts
// everywhere, text fields included; the second and third only outside text
// fields. A rule that acts suppresses the key's default action; every other
// key reaches the web view and the screen reader untouched.
import { call, openExternal } from './bridge.js';
import { announce, announceAssertive } from './announce.js';
import { confirmDialog, promptDialog } from './dialogs.js';
import { findAddresses } from './format.js';
import {
  hideReplyOf, muteThreadOf, removePostItem, reportPostOf,
} from './post-element.js';
import { renderHelp } from './help.js';
import {
  isOpen, moveInProfilesList, openDirectProfile, openProfileOfItem, showPostsListModal, showProfilesListModal,
} from './list-dialogs.js';
import { openComposer, submitComposer } from './composer.js';
import { loadTimeline } from './timeline.js';
import { loadSavedPosts } from './saved.js';
import { postsDialog, state } from './state.js';
import { focusItem, reloadCurrentTab, switchTab } from './tabs.js';
import { webAppBaseNow } from './settings.js';

const REPORT_REASON = 'com.atproto.moderation.defs#reasonOther';
const ALT_TABS = ['timeline', 'notifications', 'profile', 'chat', 'feeds', 'saved', 'search', 'settings', 'lists'];
const PROFILE_VIEWS = [
  ['posts', 'Posts'], ['replies', 'Respostas'], ['media', 'Mídia'], ['likes', 'Curtidas'],
  ['lists', 'Listas'], ['starterPacks', 'Pacotes Iniciais'], ['followers', 'Seguidores'], ['following', 'Seguindo'],
];

// Loaders of the tabs that other modules own; they register here.
const pageHooks = {};
export function registerPageHook(name, fn) {
  pageHooks[name] = fn;
}

const byId = (id) => document.getElementById(id);

function currentItem() {
  const index = state.focusedPostIndex;
  return index >= 0 ? state.currentPosts[index] ?? null : null;
}

const attr = (item, name) => item?.getAttribute(`data-${name}`) ?? '';
const handleOf = (item) => attr(item, 'author-handle') || attr(item, 'author');

// The digit of a top-row or keypad key, or null.
function digitOf(event) {
  const match = /^(?:Digit|Numpad)(\d)$/.exec(event.code ?? '');
  if (match) return Number(match[1]);
  return /^\d$/.test(event.key) ? Number(event.key) : null;
}

const letter = (event) => (event.key ?? '').toLowerCase();
const only = (event, { alt = false, ctrl = false, shift = false }) =>
  event.altKey === alt && event.ctrlKey === ctrl && event.shiftKey === shift;

function isTextField(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement
    || (target instanceof HTMLElement && target.isContentEditable);
}

function toggleHelp() {
  const help = byId('help-modal');
  if (help.open) {
    help.close();
    return;
  }
  help.showModal();
  byId('help-shortcuts-list').focus();
  announceAssertive('Menu de Ajuda aberto. Pressione Esc para fechar.');
}

export function toggleDarkMode() {
  const dark = document.body.classList.toggle('dark-mode');
  localStorage.setItem('darkMode', dark ? 'true' : 'false');
  announceAssertive(dark ? 'Modo Escuro ativado' : 'Modo Claro ativado');
}

function selectFeed(uri) {
  state.currentFeedUri = uri;
  if (state.currentTab !== 'timeline') {
    state.tabStates.timeline.loaded = false;
    switchTab('timeline');
  } else {
    loadTimeline();
  }
}

// Copies while the key press is still being handled: the text is selected
// in an off-screen element (the focus does not move, so the screen reader
// says nothing else) and copied; the asynchronous clipboard interface is
// the fallback.
function copyNow(text) {
  const holder = document.createElement('pre');
  holder.textContent = text;
  holder.setAttribute('aria-hidden', 'true');
  holder.className = 'sr-only';
  document.body.append(holder);
  const selection = window.getSelection();
  const ranges = [...Array(selection.rangeCount).keys()].map((i) => selection.getRangeAt(i));
  selection.removeAllRanges();
  selection.selectAllChildren(holder);
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  }
  selection.removeAllRanges();
  for (const range of ranges) selection.addRange(range);
  holder.remove();
  return copied;
}

async function writeClipboard(text) {
  if (copyNow(text)) return;
  await navigator.clipboard.writeText(text);
}

async function listInDialog(item, loading, failure, fetch, show) {
  announce(loading);
  try {
    show(await fetch(attr(item, 'uri'), attr(item, 'cid')));
  } catch (error) {
    announceAssertive(failure + error);
  }
}

// Each rule: match(event) → whether it applies; run(event) acts. A rule
// whose condition is not met does not match, and the next rule is tried.
const FIRST_TABLE = [
  { keys: 'Alt+F1', match: (e) => e.key === 'F1' && e.altKey, run: toggleHelp },
  {
    keys: 'Ctrl+Shift+E',
    match: (e) => e.ctrlKey && e.shiftKey && !e.altKey && letter(e) === 'e',
    run: toggleDarkMode,
  },
  {
    keys: 'Ctrl+Enter',
    match: (e) => e.ctrlKey && e.key === 'Enter' && isOpen('compose-modal'),
    run: submitComposer,
  },
  {
    keys: 'Esc',
    match: (e) => e.key === 'Escape' && state.currentTab === 'chat' && !!state.activeConvoId,
    run: () => pageHooks.loadConversations?.(),
  },
  {
    keys: 'F5',
    match: (e) => e.key === 'F5',
    run: () => {
      announce('Recarregando aba atual...');
      reloadCurrentTab(true);
    },
  },
];

const SECOND_TABLE = [
  {
    keys: 'Alt+R',
    match: (e) => e.altKey && letter(e) === 'r',
    run: () => {
      state.hideReplies = !state.hideReplies;
      announce(state.hideReplies ? 'Respostas ocultas' : 'Respostas visíveis');
      if (state.currentTab === 'timeline') loadTimeline(false, true);
    },
  },
  {
    keys: 'Ctrl+Shift+P',
    match: (e) => e.ctrlKey && e.shiftKey && !e.altKey && letter(e) === 'p',
    run: openDirectProfile,
  },
  { keys: 'Alt+S', match: (e) => only(e, { alt: true }) && letter(e) === 's', run: () => switchTab('settings') },
  {
    keys: 'Alt+C',
    match: (e) => only(e, { alt: true }) && letter(e) === 'c',
    run: async () => {
      const item = currentItem();
      if (!item) {
        announceAssertive('Nenhum post focado para copiar a URL.');
        return;
      }
      const uri = attr(item, 'uri');
      const handle = handleOf(item);
      if (!uri || !handle) return;
      const recordKey = uri.split('/').pop();
      try {
        await writeClipboard(`${webAppBaseNow()}/profile/${handle}/post/${recordKey}`);
        announceAssertive('URL do post copiada.');
      } catch {
        announceAssertive('Erro ao copiar URL do post.');
      }
    },
  },
  {
    keys: 'Ctrl+1…8',
    match: (e) => only(e, { ctrl: true }) && digitOf(e) >= 1 && digitOf(e) <= 8 && state.currentTab === 'profile',
    run: (e) => {
      const [mode, spoken] = PROFILE_VIEWS[digitOf(e) - 1];
      state.profileTabMode = mode;
      announce(spoken);
      pageHooks.loadProfile?.();
    },
  },
  {
    keys: 'Alt+Shift+0…9',
    match: (e) => e.altKey && e.shiftKey && !e.ctrlKey && digitOf(e) !== null,
    run: (e) => {
      const n = digitOf(e);
      if (n === 0) {
        announce('Feed principal (Seguindo) selecionado');
        selectFeed('');
        return;
      }
      const feed = state.savedFeeds[n - 1];
      if (!feed) {
        announce('Nenhum feed salvo no atalho Alt+Shift+' + n);
        return;
      }
      announce(`Feed ${feed.displayName} selecionado`);
      selectFeed(feed.uri);
    },
  },
  {
    keys: 'Ctrl+F',
    match: (e) => e.ctrlKey && letter(e) === 'f',
    run: () => {
      switchTab('search');
      byId('search-input')?.focus();
    },
  },
  {
    keys: 'Ctrl+Shift+D',
    match: (e) => e.ctrlKey && e.shiftKey && !e.altKey && letter(e) === 'd',
    run: async () => {
      let did = '';
      let handle = '';
      if (state.currentTab === 'profile') {
        did = byId('btn-message')?.getAttribute('data-did') ?? '';
        handle = state.currentHandle;
      } else {
        const item = currentItem();
        did = attr(item, 'author-did');
        handle = handleOf(item);
      }
      if (!did) {
        announceAssertive('Nenhum perfil selecionado ou focado para enviar mensagem.');
        return;
      }
      announce(`Iniciando chat com @${handle}...`);
      try {
        const convo = await call('ChatService', 'GetConvoForMembers', [did]);
        if (convo?.id) {
          state.tabStates.chat.loaded = true;
          switchTab('chat');
          pageHooks.openConversation?.(convo.id, handle);
        }
      } catch (error) {
        announceAssertive('Erro ao abrir chat: ' + error);
      }
    },
  },
  {
    keys: 'Shift+C',
    match: (e) => e.shiftKey && !e.ctrlKey && letter(e) === 'c' && !!currentItem(),
    run: async () => {
      const item = currentItem();
      const paragraph = item.querySelector('.post-content p');
      try {
        await writeClipboard(paragraph?.textContent || attr(item, 'text') || '');
        announceAssertive('Texto copiado.');
      } catch {
        announceAssertive('Erro ao copiar.');
      }
    },
  },
  {
    keys: 'Alt+D',
    match: (e) => only(e, { alt: true }) && letter(e) === 'd',
    run: async () => {
      const item = currentItem();
      if (item && attr(item, 'uri') && attr(item, 'cid')) {
        await reportPostOf(item, 'Denúncia de post enviada com sucesso.');
        return;
      }
      if (state.currentTab !== 'profile') {
        announceAssertive('Nenhuma publicação ou perfil focado para denunciar.');
        return;
      }
      const did = byId('btn-report-user')?.getAttribute('data-did') ?? '';
      if (!did) {
        announceAssertive('Nenhum perfil focado para denunciar.');
        return;
      }
      const reason = await promptDialog(`Motivo da denúncia para @${state.currentHandle}:`, '', 'Denunciar Conta');
      if (!reason) return;
      announce('Enviando denúncia de conta...');
      try {
        await call('ModerationService', 'ReportAccount', did, REPORT_REASON, reason);
        announceAssertive('Denúncia de conta enviada com sucesso.');
      } catch (error) {
        announceAssertive('Erro ao enviar denúncia: ' + error);
      }
    },
  },
  {
    keys: 'Alt+H',
    match: (e) => only(e, { alt: true }) && letter(e) === 'h',
    run: () => {
      const item = currentItem();
      if (item && attr(item, 'uri')) hideReplyOf(item);
      else announceAssertive('Nenhuma resposta focada para ocultar.');
    },
  },
  {
    keys: 'Shift+M',
    match: (e) => only(e, { shift: true }) && letter(e) === 'm',
    run: () => {
      const item = currentItem();
      if (item && attr(item, 'uri')) muteThreadOf(item);
      else announceAssertive('Nenhuma postagem focada para mutar thread.');
    },
  },
  {
    keys: 'Shift+F',
    match: (e) => only(e, { shift: true }) && letter(e) === 'f',
    run: async () => {
      const item = currentItem();
      if (!item || !attr(item, 'uri') || !attr(item, 'cid')) {
        announceAssertive('Nenhuma postagem focada para fixar.');
        return;
      }
      announce('Fixando publicação no seu perfil...');
      try {
        await call('SocialService', 'PinPost', attr(item, 'uri'), attr(item, 'cid'));
        announceAssertive('Publicação fixada com sucesso.');
      } catch (error) {
        announceAssertive('Erro ao fixar publicação: ' + error);
      }
    },
  },
  { keys: 'Alt+L', match: (e) => only(e, { alt: true }) && letter(e) === 'l', run: () => switchTab('lists') },
  {
    keys: 'Ctrl+Shift+R',
    match: (e) => e.ctrlKey && e.shiftKey && !e.altKey && letter(e) === 'r',
    run: () => {
      if (state.currentTab !== 'notifications') return;
      state.showOnlyMentions = !state.showOnlyMentions;
      announce(state.showOnlyMentions ? 'Exibindo apenas menções.' : 'Exibindo todas as notificações.');
      pageHooks.loadNotifications?.();
    },
  },
  {
    keys: 'Shift+Q',
    match: (e) => only(e, { shift: true }) && letter(e) === 'q' && attr(currentItem(), 'uri') && attr(currentItem(), 'cid'),
    run: () => listInDialog(currentItem(), 'Carregando quotes...', 'Erro ao carregar quotes: ',
      (uri, cid) => call('FeedService', 'GetQuotes', uri, cid, ''),
      (result) => showPostsListModal('Quotes', result?.posts ?? [])),
  },
  {
    keys: 'Shift+L',
    match: (e) => only(e, { shift: true }) && letter(e) === 'l' && attr(currentItem(), 'uri') && attr(currentItem(), 'cid'),
    run: () => listInDialog(currentItem(), 'Carregando curtidas...', 'Erro ao carregar curtidas: ',
      (uri, cid) => call('FeedService', 'GetLikes', uri, cid, ''),
      (result) => showProfilesListModal('Curtidas', result?.profiles ?? [])),
  },
  {
    keys: 'Shift+O',
    match: (e) => only(e, { shift: true }) && letter(e) === 'o' && !!currentItem(),
    run: async () => {
      const quoted = attr(currentItem(), 'quote-uri');
      if (!quoted) {
        announce('Este post não possui uma citação (quote).');
        return;
      }
      announce('Carregando post original citado...');
      try {
        const result = await call('FeedService', 'GetPosts', [quoted]);
        showPostsListModal('Post Citado (Original)', result?.posts ?? []);
      } catch (error) {
        announceAssertive('Erro ao carregar post original: ' + error);
      }
    },
  },
  {
    keys: 'Shift+R',
    match: (e) => only(e, { shift: true }) && letter(e) === 'r' && !!attr(currentItem(), 'uri'),
    run: () => listInDialog(currentItem(), 'Carregando respostas...', 'Erro ao carregar respostas: ',
      (uri) => call('FeedService', 'GetPostThread', uri, 5),
      (result) => showPostsListModal('Respostas', result?.posts ?? [])),
  },
  {
    keys: 'Shift+T',
    match: (e) => only(e, { shift: true }) && letter(e) === 't' && attr(currentItem(), 'uri') && attr(currentItem(), 'cid'),
    run: () => listInDialog(currentItem(), 'Carregando reposts...', 'Erro ao carregar reposts: ',
      (uri, cid) => call('FeedService', 'GetRepostedBy', uri, cid, ''),
      (result) => showProfilesListModal('Reposts', result?.profiles ?? [])),
  },
  {
    keys: 'Shift+S',
    match: (e) => only(e, { shift: true }) && letter(e) === 's' && !!currentItem(),
    run: () => currentItem().querySelector('.btn-bookmark')?.click(),
  },
];

function moveNext() {
  if (isOpen('profiles-list-modal')) {
    moveInProfilesList(1);
    return;
  }
  const last = state.currentPosts.length - 1;
  if (state.focusedPostIndex < last) {
    focusItem(state.focusedPostIndex + 1);
    return;
  }
  if (postsDialog.saved) return;
  switch (state.currentTab) {
    case 'timeline':
      announce('Carregando mais posts...');
      loadTimeline(true);
      break;
    case 'profile':
      if (state.focusedPostIndex > 0) {
        announce('Carregando mais conteúdo do perfil...');
        pageHooks.loadProfile?.(true);
      }
      break;
    case 'notifications':
      announce('Carregando mais notificações...');
      pageHooks.loadNotifications?.(true);
      break;
    case 'chat':
      if (!state.activeConvoId) {
        announce('Carregando mais chats...');
        pageHooks.loadConversations?.(true);
      }
      break;
    case 'saved':
      announce('Carregando mais posts salvos...');
      loadSavedPosts(true);
      break;
    default:
      break;
  }
}

function movePrevious() {
  if (isOpen('profiles-list-modal')) {
    moveInProfilesList(-1);
    return;
  }
  if (state.focusedPostIndex > 0) focusItem(state.focusedPostIndex - 1);
}

function toggleVideo(item) {
  if (attr(item, 'has-video') !== 'true') {
    announce('Este post não possui vídeo.');
    return;
  }
  const videos = [...item.querySelectorAll('video.post-video')];
  if (videos.length === 0) {
    announce('Vídeo não encontrado no post.');
    return;
  }
  if (videos.some((video) => !video.paused && !video.ended)) {
    videos.forEach((video) => video.pause());
    announce('Vídeo pausado.');
    return;
  }
  videos.forEach((video) => video.play()?.catch(() => {}));
  let spoken = 'Reproduzindo vídeo.';
  const own = attr(item, 'video-alt');
  const quotedPresent = item.hasAttribute('data-quote-video-alt');
  if (own) spoken += ` Descrição: ${own}.`;
  if (quotedPresent) spoken += ` Descrição do vídeo citado: ${attr(item, 'quote-video-alt') || 'Sem descrição alternativa'}.`;
  if (!own && !quotedPresent) spoken += ' (Sem descrição alternativa)';
  announce(spoken);
}

async function confirmAndModerate(item, verb) {
  let did = attr(item, 'author-did');
  let handle = attr(item, 'author-handle');
  const profileButton = byId(verb === 'mute' ? 'btn-mute' : 'btn-block');
  if ((!did || !handle) && state.currentTab === 'profile' && profileButton) {
    did = profileButton.getAttribute('data-did') ?? '';
    handle = verb === 'mute' ? (profileButton.getAttribute('data-handle') ?? '') : state.currentHandle;
  }
  if (!did || !handle) {
    announceAssertive(verb === 'mute' ? 'Nenhum usuário focado para silenciar.' : 'Nenhum usuário focado para bloquear.');
    return;
  }
  if (verb === 'mute') {
    if (!await confirmDialog(`Deseja silenciar @${handle}?`, 'Silenciar Usuário')) return;
    announce(`Silenciando @${handle}...`);
    try {
      await call('ModerationService', 'MuteActor', did);
      announceAssertive(`Usuário @${handle} silenciado.`);
    } catch (error) {
      announceAssertive('Erro ao silenciar: ' + error);
    }
  } else {
    if (!await confirmDialog(`Deseja bloquear @${handle}?`, 'Bloquear Usuário')) return;
    announce(`Bloqueando @${handle}...`);
    try {
      await call('ModerationService', 'BlockActor', did);
      announceAssertive(`Usuário @${handle} bloqueado.`);
    } catch {
      announceAssertive('Erro ao bloquear usuário.');
    }
  }
}

async function deleteCurrent(item) {
  const me = state.loggedInHandle;
  if (handleOf(item) !== me && attr(item, 'author-did') !== me) {
    announceAssertive('Você só pode excluir suas próprias publicações.');
    return;
  }
  if (!await confirmDialog('Deseja realmente excluir esta publicação?', 'Excluir Publicação')) return;
  announce('Excluindo publicação...');
  try {
    await call('PostBuilderService', 'DeletePost', attr(item, 'uri'));
    announceAssertive('Publicação excluída com sucesso.');
    removePostItem(item);
  } catch (error) {
    announceAssertive('Erro ao excluir publicação: ' + error);
  }
}

const notChatOrSettings = () => state.currentTab !== 'chat' && state.currentTab !== 'settings';
const pressButton = (cls) => currentItem()?.querySelector(`.${cls}`)?.click();

const THIRD_TABLE = [
  { keys: 'J', match: (e) => letter(e) === 'j', run: moveNext },
  { keys: 'K', match: (e) => letter(e) === 'k', run: movePrevious },
  {
    keys: '.',
    match: (e) => e.key === '.',
    run: () => { if (state.currentPosts.length > 0) focusItem(0); },
  },
  { keys: 'P', match: (e) => letter(e) === 'p' && !!currentItem(), run: () => openProfileOfItem(currentItem()) },
  {
    keys: 'Shift+E',
    match: (e) => letter(e) === 'e' && e.shiftKey,
    run: () => {
      announce('Recolhendo postagens expandidas...');
      reloadCurrentTab(true);
    },
  },
  {
    keys: 'E',
    match: (e) => letter(e) === 'e' && !!currentItem(),
    run: async () => {
      const uri = attr(currentItem(), 'uri');
      if (!uri) {
        announce('Não foi possível identificar o URI do post para expandir o diálogo.');
        return;
      }
      announce('Expandindo árvore de diálogo...');
      try {
        const result = await call('FeedService', 'GetPostThread', uri, 10);
        showPostsListModal('Árvore de Diálogo', result?.posts ?? []);
      } catch (error) {
        announceAssertive('Erro ao expandir árvore de diálogo: ' + error);
      }
    },
  },
  {
    keys: 'A',
    match: (e) => letter(e) === 'a' && !!currentItem(),
    run: () => {
      const item = currentItem();
      const external = attr(item, 'external-url');
      if (external) {
        announce('Abrindo link externo');
        openExternal(external);
        return;
      }
      const [first] = findAddresses(attr(item, 'text'));
      if (first) {
        announce('Abrindo link do texto');
        openExternal(first);
      } else {
        announce('Nenhum link encontrado na postagem.');
      }
    },
  },
  { keys: 'V', match: (e) => letter(e) === 'v' && !!currentItem(), run: () => toggleVideo(currentItem()) },
  {
    keys: 'S',
    match: (e) => letter(e) === 's' && !e.altKey && state.currentTab === 'profile' && !!byId('btn-follow'),
    run: () => byId('btn-follow').click(),
  },
  {
    keys: 'M',
    match: (e) => letter(e) === 'm',
    run: () => confirmAndModerate(currentItem(), 'mute'),
  },
  {
    keys: 'B',
    match: (e) => letter(e) === 'b',
    run: () => confirmAndModerate(currentItem(), 'block'),
  },
  {
    keys: 'U',
    match: (e) => letter(e) === 'u' && !e.altKey && state.currentTab === 'profile' && !!byId('btn-unfollow'),
    run: () => byId('btn-unfollow').click(),
  },
  { keys: 'N', match: (e) => letter(e) === 'n' && notChatOrSettings(), run: () => openComposer('post') },
  {
    keys: 'X',
    match: (e) => letter(e) === 'x' && notChatOrSettings() && !!currentItem(),
    run: () => deleteCurrent(currentItem()),
  },
  { keys: 'L', match: (e) => letter(e) === 'l' && notChatOrSettings() && !!currentItem(), run: () => pressButton('btn-like') },
  { keys: 'T', match: (e) => letter(e) === 't' && notChatOrSettings() && !!currentItem(), run: () => pressButton('btn-repost') },
  { keys: 'Q', match: (e) => letter(e) === 'q' && notChatOrSettings() && !!currentItem(), run: () => pressButton('btn-quote') },
  {
    keys: 'R',
    match: (e) => letter(e) === 'r' && state.currentTab === 'chat',
    run: () => {
      const input = byId('chat-input');
      if (!input) return;
      input.focus();
      announce('Modo de resposta no chat');
    },
  },
  {
    keys: 'R',
    match: (e) => letter(e) === 'r' && state.currentTab !== 'settings' && !!currentItem(),
    run: () => {
      const item = currentItem();
      const reply = item.querySelector('.btn-reply');
      if (reply) reply.click();
      else openComposer('reply', { uri: attr(item, 'uri'), cid: attr(item, 'cid'), authorHandle: handleOf(item) });
    },
  },
  {
    keys: 'Alt+1…9',
    match: (e) => e.altKey && digitOf(e) >= 1 && digitOf(e) <= 9,
    run: (e) => {
      const key = ALT_TABS[digitOf(e) - 1];
      if (key === 'profile') {
        state.currentHandle = state.loggedInHandle;
        state.profileTabMode = 'posts';
      }
      switchTab(key);
    },
  },
];

function tryRules(rules, event) {
  const rule = rules.find((each) => each.match(event));
  if (!rule) return false;
  event.preventDefault();
  rule.run(event);
  return true;
}

export function handleKey(event) {
  if (!state.isAppReady) return;
  if (tryRules(FIRST_TABLE, event)) return;
  // The Alt key alone: only the web view's menu focus is held back.
  if (event.key === 'Alt') event.preventDefault();
  if (isTextField(event.target)) return;
  if (tryRules(SECOND_TABLE, event)) return;
  tryRules(THIRD_TABLE, event);
}

export function initKeyboardShortcuts() {
  window.addEventListener('keydown', handleKey);
  const help = byId('help-modal');
  renderHelp(byId('help-shortcuts-list'));
  byId('btn-close-help').addEventListener('click', () => help.close());
  help.addEventListener('close', () => announce('Menu de Ajuda fechado.'));
}
