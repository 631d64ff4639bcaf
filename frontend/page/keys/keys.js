// The page's one table of keys. Each row is a command: the keys that run it
// (bindings), when it applies, what it does, and its line in the help
// dialog. The key handler (keyboard.js), the help dialog (help.js) and the
// tests all read this table.
//
// A binding belongs to one of three tables, tried in order: table 1 acts
// everywhere, text fields included; tables 2 and 3 only outside text fields.
// Within a table the bindings never overlap (Esc's two rows take turns by
// their conditions), so their order does not matter.
// Rows are listed in the help dialog's order.
//
// Row fields:
//   id        a name for tests and messages
//   section   index into SECTIONS (the help dialog's headings)
//   help      the help line's description; a string is plain, { b } is bold
//   bindings  [{ keys, table, match(event) }]: keys are the boxes shown in
//             help ({ text } is plain text between boxes); a binding without
//             match is shown in help only (the key is the web view's own)
//   when      the row's condition; when false, the key is not taken
//   run       the action
//   item      the row acts on the focused item of a list
import { byId } from '../core/dom.js';
import { FeedService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { moderateAccount, openConversationWith, reportAccount } from '../accounts/account-actions.js';
import {
  deletePost, hideReply, muteThread, pinPost, reportPost, toggleQuoteDetached,
} from '../posts/post-actions.js';
import {
  isOpen, moveInProfilesList, openDirectProfile, openProfileOfItem, showPostsListModal, showProfilesListModal,
} from '../dialogs/list-dialogs.js';
import { openComposer, submitComposer } from '../posts/composer.js';
import { DRAFT_LIST_KEYS, openDraftsList } from '../dialogs/drafts-list.js';
import { followAllUnderWay, stopFollowAll } from '../dialogs/follow-all.js';
import { openAccountMenu, signOut } from '../session/accounts.js';
import { savedFeedsLoaded } from '../session/login.js';
import { openFeed } from '../tabs/feeds.js';
import { sayWhoVerified } from '../tabs/profile.js';
import { lists, shownList, state } from '../core/state.js';
import { oldestUnreadIndex } from '../core/reading-position.js';
import { menuItemOf } from '../core/menu.js';
import { focusItem, reloadCurrentTab, switchTab, tabEntry } from '../core/tabs.js';
import { toggleDarkMode } from '../tabs/settings.js';
import { toggleSounds } from '../tabs/sound-settings.js';
import { focusedThreadItem, moveInThread, readBranch } from '../posts/thread-walk.js';
import {
  copyPostAddress, copyPostText, expandThread, listInDialog, openLink, readDescriptions, showQuotedOriginal,
  toggleVideo,
} from '../posts/post-commands.js';
import { imageTextUnderWay, readImageText, stopImageText } from '../posts/image-text.js';
import { openPictureViewer, PICTURE_VIEWER_KEYS } from '../posts/picture-viewer.js';

export const SECTIONS = [
  'Navegação Principal (Abas e Feeds)',
  'Ações Globais e do Sistema',
  'Navegação na Lista de Posts (Timeline e Perfis)',
  'Interação com Publicações (Post focado)',
  'Ações em Perfis, DMs e Moderação',
];
const [NAVIGATION, GLOBAL, LIST, POST, PEOPLE] = SECTIONS.keys();

const b = (text) => ({ b: text });
const text = (value) => ({ text: value });

const currentItem = () => shownList().focused;

const attr = (item, name) => item?.getAttribute(`data-${name}`) ?? '';
const handleOf = (item) => attr(item, 'author-handle') || attr(item, 'author');
const hasButton = (item, cls) => !!item?.querySelector(`.post-actions .${cls}`);

// The digit of a top-row or keypad key, or null.
function digitOf(event) {
  const match = /^(?:Digit|Numpad)(\d)$/.exec(event.code ?? '');
  if (match) return Number(match[1]);
  return /^\d$/.test(event.key) ? Number(event.key) : null;
}

const letter = (event) => (event.key ?? '').toLowerCase();
const only = (event, { alt = false, ctrl = false, shift = false }) =>
  event.altKey === alt && event.ctrlKey === ctrl && event.shiftKey === shift;
// In a list: a menu, or a list dialog (its close button too).
const inList = (event) => event.target instanceof Element
  && !!event.target.closest('[role="menu"], #posts-list-modal, #profiles-list-modal');
const onRequest = () => state.currentTab === 'chat' && !!tabEntry('chat')?.isRequest?.(currentItem());
const notChatOrSettings = () => state.currentTab !== 'chat' && state.currentTab !== 'settings';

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

// Whom M and B mean: the focused item's author or, on the profile tab, the
// profile on show.
const MODERATED = {
  mute: { button: 'btn-mute', nobody: 'Nenhum usuário focado para silenciar.' },
  block: { button: 'btn-block', nobody: 'Nenhum usuário focado para bloquear.' },
};

async function moderateAuthor(verb) {
  const { button, nobody } = MODERATED[verb];
  const item = currentItem();
  let did = attr(item, 'author-did');
  let handle = attr(item, 'author-handle');
  const profileButton = byId(button);
  if ((!did || !handle) && state.currentTab === 'profile' && profileButton) {
    did = profileButton.getAttribute('data-did') ?? '';
    handle = verb === 'mute' ? (profileButton.getAttribute('data-handle') ?? '') : state.currentHandle;
  }
  if (!did || !handle) {
    announceAssertive(nobody);
    return;
  }
  await moderateAccount(verb, { did, handle });
}

// In the posts dialog with the focus off its items (on its close button),
// J goes to the first item and K to the last.
function enterDialogList(list, step) {
  if (list === lists[state.currentTab] || list.items.length === 0) return false;
  if (list.items.includes(menuItemOf(document.activeElement))) return false;
  focusItem(step > 0 ? 0 : list.items.length - 1);
  return true;
}

function moveNext() {
  if (isOpen('profiles-list-modal')) {
    moveInProfilesList(1);
    return;
  }
  const list = shownList();
  if (enterDialogList(list, 1)) return;
  if (list.focusedIndex < list.items.length - 1) {
    focusItem(list.focusedIndex + 1);
    return;
  }
  if (list !== lists[state.currentTab]) return;
  tabEntry(state.currentTab)?.loadMore?.();
}

function goToOldestUnread() {
  const index = oldestUnreadIndex(shownList());
  if (index < 0) announce('Nenhum item novo acima.');
  else focusItem(index);
}

function movePrevious() {
  if (isOpen('profiles-list-modal')) {
    moveInProfilesList(-1);
    return;
  }
  const list = shownList();
  if (enterDialogList(list, -1)) return;
  if (list.focusedIndex > 0) focusItem(list.focusedIndex - 1);
}

async function reportFocused() {
  const item = currentItem();
  if (item && attr(item, 'uri') && attr(item, 'cid')) {
    await reportPost(item, 'Denúncia de post enviada com sucesso.');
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
  await reportAccount({ did, handle: state.currentHandle });
}

async function startChat() {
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
  await openConversationWith({ did, handle });
}

// An action on the current item when it has an address; else the refusal.
const onPostWithAddress = (action, refusal) => () => {
  const item = currentItem();
  if (item && attr(item, 'uri')) action(item);
  else announceAssertive(refusal);
};

function openTab(key) {
  if (key === 'profile') {
    state.currentHandle = state.loggedInHandle;
    state.profileTabMode = 'posts';
  }
  switchTab(key);
}

// Bindings by kind.
const altDigit = (n) => ({ keys: ['Alt', String(n)], table: 3, match: (e) => e.altKey && digitOf(e) === n });
const plainLetter = (key) => ({ keys: [key.toUpperCase()], table: 3, match: (e) => letter(e) === key });
const shiftLetter = (key) => ({
  keys: ['Shift', key.toUpperCase()], table: 2, match: (e) => only(e, { shift: true }) && letter(e) === key,
});
const altLetter = (key) => ({
  keys: ['Alt', key.toUpperCase()], table: 2, match: (e) => only(e, { alt: true }) && letter(e) === key,
});
const ctrlShiftLetter = (key) => ({
  keys: ['Ctrl', 'Shift', key.toUpperCase()], table: 2,
  match: (e) => e.ctrlKey && e.shiftKey && !e.altKey && letter(e) === key,
});

// A key of the thread dialog ("Árvore de Diálogo"): it acts only while the
// focus is on one of the dialog's posts, and otherwise keeps its default.
const threadRow = (id, keys, key, modifiers, help, run) => ({
  id, section: LIST, item: true, help: ['(Na ', b('Árvore de Diálogo'), ') ', help],
  bindings: [{
    keys, table: 3,
    match: (e) => only(e, modifiers) && (key.length === 1 ? letter(e) === key : e.key === key),
  }],
  when: () => focusedThreadItem() !== null,
  run,
});

// A binding the tab's own label leaves out (keyboard.js writes the labels).
const offTab = (binding) => ({ ...binding, offTab: true });

const tabRow = (key, n, name, ...rest) => ({
  id: `tab-${key}`, section: NAVIGATION, help: ['Ir para a aba ', b(name), ...rest],
  bindings: [altDigit(n)], run: () => openTab(key),
});

export const KEY_TABLE = [
  tabRow('timeline', 1, 'Timeline'),
  tabRow('notifications', 2, 'Notificações'),
  tabRow('profile', 3, 'Perfil', ' (seu próprio perfil)'),
  tabRow('chat', 4, 'DMs', ' (Mensagens Diretas)'),
  tabRow('feeds', 5, 'Feeds e Listas'),
  tabRow('saved', 6, 'Posts Salvos', ' (Bookmarks)'),
  {
    id: 'tab-search', section: NAVIGATION, help: ['Ir para a aba ', b('Busca'), ' e focar no campo de pesquisa'],
    bindings: [{ keys: ['Ctrl', 'F'], table: 2, match: (e) => e.ctrlKey && letter(e) === 'f' }, offTab(altDigit(7))],
    run: () => {
      switchTab('search');
      byId('search-input')?.focus();
    },
  },
  {
    id: 'tab-settings', section: NAVIGATION, help: ['Ir para a aba ', b('Configurações')],
    bindings: [altLetter('s'), offTab(altDigit(8))], run: () => switchTab('settings'),
  },
  {
    id: 'tab-lists', section: NAVIGATION, help: ['Ir para a aba ', b('Listas')],
    bindings: [altLetter('l'), altDigit(9)], run: () => switchTab('lists'),
  },
  {
    id: 'profile-view', section: NAVIGATION,
    help: ['(Na aba Perfil) Alternar entre sub-abas (Posts, Respostas, Mídia, Curtidas, Listas, Pacotes, Seguidores, Seguindo)'],
    bindings: [{
      keys: ['Ctrl', '1', text(' a '), '8'], table: 2,
      match: (e) => only(e, { ctrl: true }) && digitOf(e) >= 1 && digitOf(e) <= 8,
    }],
    when: () => state.currentTab === 'profile',
    run: (e) => tabEntry('profile')?.showViewAt?.(digitOf(e) - 1),
  },
  {
    id: 'home-feed', section: NAVIGATION, help: ['Selecionar o Feed principal (', b('Seguindo'), ') na Timeline'],
    bindings: [{
      keys: ['Alt', 'Shift', '0'], table: 2, match: (e) => e.altKey && e.shiftKey && !e.ctrlKey && digitOf(e) === 0,
    }],
    run: () => {
      announce('Feed principal (Seguindo) selecionado');
      openFeed('');
    },
  },
  {
    id: 'saved-feed', section: NAVIGATION, help: ['Selecionar Feeds salvos (do 1º ao 9º) na Timeline'],
    bindings: [{
      keys: ['Alt', 'Shift', '1', text(' a '), '9'], table: 2,
      match: (e) => e.altKey && e.shiftKey && !e.ctrlKey && digitOf(e) >= 1,
    }],
    run: async (e) => {
      const n = digitOf(e);
      await savedFeedsLoaded();
      const feed = state.savedFeeds[n - 1];
      if (!feed) {
        announce('Nenhum feed salvo no atalho Alt+Shift+' + n);
        return;
      }
      announce(`Feed ${feed.displayName} selecionado`);
      openFeed(feed.uri);
    },
  },

  {
    id: 'help', section: GLOBAL, help: ['Abrir ou fechar este ', b('Menu de Ajuda')],
    bindings: [{ keys: ['Alt', 'F1'], table: 1, match: (e) => e.key === 'F1' && e.altKey }], run: toggleHelp,
  },
  {
    id: 'reload', section: GLOBAL, help: ['Recarregamento rápido da aba atual'],
    bindings: [{ keys: ['F5'], table: 1, match: (e) => e.key === 'F5' }],
    run: () => {
      announce('Recarregando aba atual...');
      reloadCurrentTab(true);
    },
  },
  {
    id: 'dark-mode', section: GLOBAL, help: ['Alternar entre ', b('Modo Escuro'), ' e ', b('Modo Claro')],
    bindings: [{ ...ctrlShiftLetter('e'), table: 1 }], run: toggleDarkMode,
  },
  {
    id: 'sounds', section: GLOBAL, help: ['Ligar ou desligar todos os ', b('Sons')],
    bindings: [ctrlShiftLetter('s')], run: toggleSounds,
  },
  {
    id: 'sign-out', section: GLOBAL, help: [b('Sair da conta'), ' (pede confirmação)'],
    bindings: [ctrlShiftLetter('q')], run: signOut,
  },
  {
    id: 'accounts', section: GLOBAL,
    help: ['Abrir o menu de ', b('Contas'), ': trocar de conta, adicionar conta ou sair desta conta'],
    bindings: [ctrlShiftLetter('a')], when: () => state.isAppReady, run: openAccountMenu,
  },
  {
    id: 'go-to-profile', section: GLOBAL, help: ['Abrir modal para ir direto a um perfil pelo handle'],
    bindings: [ctrlShiftLetter('p')], run: openDirectProfile,
  },
  {
    // The dialogs close themselves on Esc; the key handler only takes Esc
    // back to the conversation list, and never while a dialog is open nor
    // when a dialog already took the press (the confirmation and the prompt
    // close before the press reaches the window). While a "Seguir Todos"
    // runs, Esc stops that instead (the row below).
    id: 'escape', section: GLOBAL, help: ['Fechar modais abertos ou voltar à lista de conversas em DMs'],
    bindings: [{ keys: ['Esc'], table: 1, match: (e) => e.key === 'Escape' && !e.defaultPrevented }],
    when: () => state.currentTab === 'chat' && !!state.activeConvoId && !document.querySelector('dialog[open]')
      && !followAllUnderWay() && !imageTextUnderWay(),
    run: () => tabEntry('chat')?.load?.(),
  },
  {
    id: 'stop-follow-all', section: GLOBAL, help: ['Interromper o ', b('Seguir Todos'), ' de um pacote inicial em andamento'],
    bindings: [{ keys: ['Esc'], table: 1, match: (e) => e.key === 'Escape' && !e.defaultPrevented }],
    when: followAllUnderWay, run: stopFollowAll,
  },
  {
    id: 'stop-image-text', section: GLOBAL, help: ['Interromper a leitura do texto das imagens'],
    bindings: [{ keys: ['Esc'], table: 1, match: (e) => e.key === 'Escape' && !e.defaultPrevented }],
    when: () => imageTextUnderWay() && !followAllUnderWay(), run: stopImageText,
  },
  {
    // The web view's own keys in the settings' "Leitura dos itens" (tabs/template-settings.js).
    id: 'spoken-templates', section: GLOBAL,
    help: ['Em ', b('Configurações'), ', ', b('Leitura dos itens'), ': Tab passa pelo modelo de cada tipo de item, ',
      'seu botão ', b('Restaurar padrão'), ' e sua prévia; Enter num modelo salva todos'],
    bindings: [{ keys: ['Tab'] }, { keys: ['Enter'] }],
  },

  {
    id: 'next', section: LIST, nav: true,
    help: ['Avançar foco para o próximo post (para baixo) ou carregar mais posts ao fim da lista'],
    bindings: [plainLetter('j')], run: moveNext,
  },
  {
    id: 'previous', section: LIST, nav: true, help: ['Voltar foco para o post anterior (para cima)'],
    bindings: [plainLetter('k')], run: movePrevious,
  },
  {
    id: 'first', section: LIST, item: true, help: ['Voltar o foco para o primeiro post no topo da lista'],
    bindings: [{ keys: ['.', text(' (Ponto)')], table: 3, match: (e) => e.key === '.' }],
    when: () => shownList().items.length > 0,
    run: () => focusItem(0),
  },
  {
    id: 'oldest-unread', section: LIST,
    help: ['Ir para o item mais antigo ainda não lido (logo acima de onde você parou); ', b('.'), ' volta ao topo'],
    bindings: [shiftLetter('u')], when: () => shownList() === lists[state.currentTab], run: goToOldestUnread,
  },
  {
    id: 'profile-of-item', section: LIST, item: true,
    help: ['Abrir perfil do autor do post focado (ou abrir seletor de perfis citados)'],
    bindings: [plainLetter('p')], when: () => !!currentItem(), run: () => openProfileOfItem(currentItem()),
  },
  {
    id: 'collapse', section: LIST, help: ['Recolher postagens expandidas e recarregar a lista atual'],
    bindings: [{ keys: ['Shift', 'E'], table: 3, match: (e) => letter(e) === 'e' && e.shiftKey }],
    run: () => {
      announce('Recolhendo postagens expandidas...');
      reloadCurrentTab(true);
    },
  },
  {
    id: 'open-link', section: LIST, item: true,
    help: ['Abrir link externo ou o primeiro link encontrado no texto do post focado'],
    bindings: [plainLetter('a')], when: () => !!currentItem(), run: () => openLink(currentItem()),
  },

  threadRow('thread-parent', ['Seta Esquerda'], 'ArrowLeft', {},
    'Ir para o post que o post focado responde', () => moveInThread('parent')),
  threadRow('thread-first-reply', ['Seta Direita'], 'ArrowRight', {},
    'Ir para a primeira resposta do post focado', () => moveInThread('firstReply')),
  threadRow('thread-next-sibling', ['Alt', 'Seta Abaixo'], 'ArrowDown', { alt: true },
    'Ir para o próximo post do mesmo nível', () => moveInThread('nextSibling')),
  threadRow('thread-previous-sibling', ['Alt', 'Seta Acima'], 'ArrowUp', { alt: true },
    'Ir para o post anterior do mesmo nível', () => moveInThread('previousSibling')),
  threadRow('thread-root', ['Home'], 'Home', {}, 'Ir para o post inicial da thread', () => moveInThread('root')),
  threadRow('thread-read-branch', ['O'], 'o', {},
    'Ouvir o post focado e todas as respostas abaixo dele, um após o outro (qualquer tecla interrompe)', readBranch),

  {
    id: 'compose', section: POST, help: ['Criar nova publicação (abrir modal de composição de post)'],
    bindings: [plainLetter('n')], when: notChatOrSettings, run: () => openComposer('post'),
  },
  {
    // The composer's own Esc (posts/composer.js), shown in the help.
    id: 'compose-escape', section: POST,
    help: ['(No compositor) Fechar; com algo escrito, pergunta ', b('Salvar como rascunho?')],
    bindings: [{ keys: ['Esc'] }],
  },
  {
    id: 'drafts', section: POST, help: ['Abrir a lista de ', b('Rascunhos'), ' (publicações guardadas para depois)'],
    bindings: [shiftLetter('n')], run: openDraftsList,
  },
  // The list's own keys (dialogs/drafts-list.js), shown in the help.
  ...DRAFT_LIST_KEYS.map(([keys, help], index) => ({
    id: `drafts-key-${index + 1}`, section: POST, help: ['(Em ', b('Rascunhos'), ') ', help],
    bindings: [{ keys: [keys] }],
  })),
  {
    id: 'delete', section: POST, item: true, help: ['Excluir a publicação focada (apenas para suas próprias postagens)'],
    bindings: [plainLetter('x')], when: () => notChatOrSettings() && !!currentItem(),
    run: () => deletePost(currentItem()),
  },
  {
    id: 'like', section: POST, item: true, help: ['Curtir ou descurtir o post focado'],
    bindings: [plainLetter('l')], when: () => notChatOrSettings() && !!currentItem(),
    run: () => currentItem().querySelector('.post-actions .btn-like')?.click(),
  },
  {
    id: 'repost', section: POST, item: true, help: ['Repostar ou desfazer Repost do post focado'],
    bindings: [plainLetter('t')], when: () => notChatOrSettings() && !!currentItem(),
    run: () => currentItem().querySelector('.post-actions .btn-repost')?.click(),
  },
  {
    id: 'quote', section: POST, item: true, help: ['Citar (Quote) o post focado em uma nova publicação'],
    bindings: [plainLetter('q')], when: () => notChatOrSettings() && !!currentItem(),
    run: () => currentItem().querySelector('.post-actions .btn-quote')?.click(),
  },
  {
    id: 'quoted-original', section: POST, item: true, help: ['Visualizar o post original de uma citação (Quote) em modal'],
    bindings: [shiftLetter('o')], when: () => !!currentItem(), run: () => showQuotedOriginal(currentItem()),
  },
  {
    id: 'reply', section: POST, item: true,
    help: ['Responder ao post focado (ou focar no campo de mensagem do chat em DMs)'],
    bindings: [{ keys: ['R'], table: 3, match: (e) => letter(e) === 'r' && !e.altKey }],
    when: () => state.currentTab === 'chat' || (state.currentTab !== 'settings' && !!currentItem()),
    run: () => {
      if (state.currentTab === 'chat') {
        const input = byId('chat-input');
        if (!input) return;
        input.focus();
        announce('Modo de resposta no chat');
        return;
      }
      const item = currentItem();
      const button = item.querySelector('.post-actions .btn-reply');
      if (button) button.click();
      else openComposer('reply', { uri: attr(item, 'uri'), cid: attr(item, 'cid'), authorHandle: handleOf(item) });
    },
  },
  {
    id: 'expand-thread', section: POST, item: true, help: ['Expandir e visualizar toda a árvore de diálogo do post focado'],
    bindings: [{ keys: ['E'], table: 3, match: (e) => letter(e) === 'e' && !e.shiftKey }],
    when: () => !!currentItem(), run: () => expandThread(currentItem()),
  },
  {
    id: 'video', section: POST, item: true,
    help: ['Reproduzir/pausar o vídeo do post focado (e anunciar descrição alternativa)'],
    bindings: [plainLetter('v')], when: () => !!currentItem(), run: () => toggleVideo(currentItem()),
  },
  {
    id: 'image-text', section: POST, item: true,
    help: ['Ler o texto escrito nas imagens do post focado, lido neste computador (', b('Esc'), ' interrompe)'],
    bindings: [plainLetter('i')], when: () => !!currentItem(), run: () => readImageText(currentItem()),
  },
  {
    id: 'descriptions', section: POST, item: true,
    help: ['Ouvir por inteiro cada descrição das imagens e do vídeo do post focado, uma após a outra'],
    bindings: [plainLetter('d')], when: () => !!currentItem(), run: () => readDescriptions(currentItem()),
  },
  {
    id: 'picture-viewer', section: POST, item: true,
    help: ['Abrir as imagens do post focado no ', b('Visualizador de imagens'), ', em tamanho real'],
    bindings: [plainLetter('z')], when: () => !!currentItem(), run: () => openPictureViewer(currentItem()),
  },
  // The viewer's own keys (posts/picture-viewer.js), shown in the help.
  ...PICTURE_VIEWER_KEYS.map(([keys, help], index) => ({
    id: `picture-viewer-key-${index + 1}`, section: POST, help: ['(No ', b('Visualizador de imagens'), ') ', help],
    bindings: [{ keys: [keys] }],
  })),
  {
    id: 'copy-address', section: POST, item: true,
    help: ['Copiar a URL/link do post focado no Bluesky para a área de transferência'],
    bindings: [altLetter('c')], run: () => copyPostAddress(currentItem()),
  },
  {
    id: 'copy-text', section: POST, item: true, help: ['Copiar o texto do post focado para a área de transferência'],
    bindings: [{
      keys: ['Shift', 'C'], table: 2, match: (e) => e.shiftKey && !e.ctrlKey && letter(e) === 'c',
    }],
    when: () => !!currentItem(), run: () => copyPostText(currentItem()),
  },
  {
    id: 'bookmark', section: POST, item: true,
    help: ['Salvar ou remover a publicação focada dos seus ', b('Posts Salvos'), ' (Bookmarks)'],
    bindings: [shiftLetter('s')], when: () => hasButton(currentItem(), 'btn-bookmark'),
    run: () => currentItem().querySelector('.post-actions .btn-bookmark').click(),
  },
  {
    id: 'likes-list', section: POST, item: true, help: ['Ver lista de usuários que curtiram o post focado'],
    bindings: [shiftLetter('l')], when: () => !!attr(currentItem(), 'uri') && !!attr(currentItem(), 'cid'),
    run: () => listInDialog(currentItem(), 'Carregando curtidas...', 'Erro ao carregar curtidas',
      (uri, cid) => FeedService.GetLikes(uri, cid, ''),
      (result) => showProfilesListModal('Curtidas', result?.profiles ?? [])),
  },
  {
    id: 'reposts-list', section: POST, item: true, help: ['Ver lista de usuários que deram Repost no post focado'],
    bindings: [shiftLetter('t')], when: () => !!attr(currentItem(), 'uri') && !!attr(currentItem(), 'cid'),
    run: () => listInDialog(currentItem(), 'Carregando reposts...', 'Erro ao carregar reposts',
      (uri, cid) => FeedService.GetRepostedBy(uri, cid, ''),
      (result) => showProfilesListModal('Reposts', result?.profiles ?? [])),
  },
  {
    id: 'quotes-list', section: POST, item: true, help: ['Ver lista de postagens citando (Quotes) o post focado'],
    bindings: [shiftLetter('q')], when: () => !!attr(currentItem(), 'uri') && !!attr(currentItem(), 'cid'),
    run: () => listInDialog(currentItem(), 'Carregando quotes...', 'Erro ao carregar quotes',
      (uri, cid) => FeedService.GetQuotes(uri, cid, ''),
      (result) => showPostsListModal('Quotes', result?.posts ?? [])),
  },
  {
    id: 'replies-list', section: POST, item: true, help: ['Ver a thread de respostas do post focado'],
    bindings: [shiftLetter('r')], when: () => !!attr(currentItem(), 'uri'),
    run: () => listInDialog(currentItem(), 'Carregando respostas...', 'Erro ao carregar respostas',
      (uri) => FeedService.GetPostThread(uri, 5),
      (result) => showPostsListModal('Respostas', result?.posts ?? [])),
  },
  {
    id: 'hide-replies', section: POST, help: ['Ocultar ou exibir respostas na Timeline'],
    bindings: [{ keys: ['Alt', 'R'], table: 2, match: (e) => e.altKey && letter(e) === 'r' }],
    run: () => {
      state.hideReplies = !state.hideReplies;
      announce(state.hideReplies ? 'Respostas ocultas' : 'Respostas visíveis');
      if (state.currentTab === 'timeline') tabEntry('timeline')?.reload?.(true);
    },
  },
  {
    id: 'report', section: POST, item: true, help: ['Denunciar a publicação focada ou perfil em exibição'],
    bindings: [altLetter('d')], run: reportFocused,
  },
  {
    id: 'detach-quote', section: POST, item: true,
    help: ['Desanexar citação: tirar o seu post da citação focada (ou, numa citação já desanexada, Reanexar)'],
    bindings: [shiftLetter('d')], run: onPostWithAddress(toggleQuoteDetached, 'Nenhuma citação focada.'),
  },
  {
    id: 'hide-reply', section: POST, item: true, help: ['Ocultar a resposta focada da sua thread'],
    bindings: [altLetter('h')], run: onPostWithAddress(hideReply, 'Nenhuma resposta focada para ocultar.'),
  },
  {
    id: 'mute-thread', section: POST, item: true, help: ['Mutar a thread do post focado'],
    bindings: [shiftLetter('m')], run: onPostWithAddress(muteThread, 'Nenhuma postagem focada para mutar thread.'),
  },
  {
    id: 'pin', section: POST, item: true, help: ['Fixar a publicação focada no seu perfil'],
    bindings: [shiftLetter('f')],
    run: () => {
      const item = currentItem();
      if (!item || !attr(item, 'uri') || !attr(item, 'cid')) {
        announceAssertive('Nenhuma postagem focada para fixar.');
        return;
      }
      pinPost(item, { progress: 'Fixando publicação no seu perfil...', done: 'Publicação fixada com sucesso.' });
    },
  },

  {
    id: 'chat', section: PEOPLE, item: true,
    help: ['Iniciar chat/DM diretamente com o autor do post focado ou perfil aberto'],
    bindings: [ctrlShiftLetter('d')], run: startChat,
  },
  {
    id: 'accept-request', section: PEOPLE, item: true, help: ['(Em DMs) Aceitar o pedido de mensagem focado'],
    bindings: [plainLetter('y')], when: onRequest, run: () => tabEntry('chat').acceptRequest(currentItem()),
  },
  {
    id: 'decline-request', section: PEOPLE, item: true,
    help: ['(Em DMs) Recusar o pedido de mensagem focado, após confirmação'],
    bindings: [shiftLetter('y')], when: onRequest, run: () => tabEntry('chat').declineRequest(currentItem()),
  },
  {
    id: 'react', section: PEOPLE, item: true,
    help: ['(Em DMs) Reagir com emoji à mensagem focada; escolher uma reação sua a retira'],
    bindings: [plainLetter('w')], when: () => state.currentTab === 'chat' && !!tabEntry('chat')?.onMessage?.(currentItem()),
    run: () => tabEntry('chat').reactToMessage(currentItem()),
  },
  {
    id: 'follow', section: PEOPLE, help: ['Seguir o perfil (quando na aba Perfil)'],
    bindings: [{ keys: ['S'], table: 3, match: (e) => letter(e) === 's' && !e.altKey }],
    when: () => state.currentTab === 'profile' && !!byId('btn-follow'), run: () => byId('btn-follow').click(),
  },
  {
    id: 'unfollow', section: PEOPLE, help: ['Deixar de seguir o perfil (quando na aba Perfil)'],
    bindings: [{ keys: ['U'], table: 3, match: (e) => letter(e) === 'u' && !e.altKey }],
    when: () => state.currentTab === 'profile' && !!byId('btn-unfollow'), run: () => byId('btn-unfollow').click(),
  },
  {
    id: 'activity-subscription', section: PEOPLE,
    help: [b('Avisar quando publicar'), ': escolher ser avisado das publicações (ou também das respostas) do perfil (quando na aba Perfil)'],
    bindings: [plainLetter('w')],
    when: () => state.currentTab === 'profile' && !!byId('btn-activity-subscription'),
    run: () => byId('btn-activity-subscription').click(),
  },
  {
    id: 'verified-by', section: PEOPLE, help: ['Ouvir quem verificou o perfil e quando (quando na aba Perfil)'],
    bindings: [shiftLetter('v')], when: () => state.currentTab === 'profile', run: sayWhoVerified,
  },
  {
    id: 'mute-author', section: PEOPLE, item: true, help: ['Silenciar o autor do post focado (ou o perfil em exibição)'],
    bindings: [plainLetter('m')], run: () => moderateAuthor('mute'),
  },
  {
    id: 'block-author', section: PEOPLE, item: true, help: ['Bloquear o autor do post focado (ou o perfil em exibição)'],
    bindings: [plainLetter('b')], run: () => moderateAuthor('block'),
  },
  {
    id: 'mentions-only', section: PEOPLE,
    help: ['(Na aba Notificações) Alternar entre exibir todas as notificações ou apenas menções'],
    bindings: [ctrlShiftLetter('r')],
    run: () => {
      if (state.currentTab !== 'notifications') return;
      state.showOnlyMentions = !state.showOnlyMentions;
      announce(state.showOnlyMentions ? 'Exibindo apenas menções.' : 'Exibindo todas as notificações.');
      tabEntry('notifications')?.reload?.(false);
    },
  },
  {
    id: 'publish', section: PEOPLE, help: ['Publicar post ou enviar no modal de composição'],
    bindings: [{ keys: ['Ctrl', 'Enter'], table: 1, match: (e) => e.ctrlKey && e.key === 'Enter' }],
    when: () => isOpen('compose-modal'), run: submitComposer,
  },
  {
    // Up and Down in a list do what K and J do; Enter is each item's own.
    id: 'arrows', section: PEOPLE, nav: true, help: ['Navegar e selecionar itens em listas, menus e modais'],
    bindings: [
      {
        keys: ['Setas'], table: 3,
        match: (e) => (e.key === 'ArrowDown' || e.key === 'ArrowUp') && !e.altKey && !e.ctrlKey && inList(e),
      },
      { keys: ['Enter'] },
    ],
    run: (e) => (e.key === 'ArrowDown' ? moveNext() : movePrevious()),
  },
];
