// The profile tab: one account's header card (name, handle, description,
// counts, how it relates to the user, and the actions on it) and below it
// one of eight views chosen by the sub-tabs: posts, replies, media, likes,
// lists, starter packs, followers and following.
import { FeedService, ModerationService, SocialService } from '../core/api.js';
import { askUntilSettled } from '../core/settle.js';
import { announce, announceAssertive, announceEndOfList } from '../core/announce.js';
import { runAction, sayFailure } from '../core/failure.js';
import { choiceDialog, confirmDialog, promptDialog } from '../core/dialogs.js';
import { loadAccountListsAfterSettings } from './settings.js';
import { createPostElement } from '../posts/post-element.js';
import { accountItem } from '../accounts/account-item.js';
import { openConversationWith, reportAccount } from '../accounts/account-actions.js';
import { openEditProfile } from '../dialogs/edit-profile.js';
import { followAllInPack } from '../dialogs/follow-all.js';
import { byId, el } from '../core/dom.js';
import { spokenLine, verificationText } from '../core/format.js';
import { verificationReport } from '../accounts/verification.js';
import { makeMenuItem, setMenu } from '../core/menu.js';
import { lists, state } from '../core/state.js';
import { onAccountChange } from '../core/account-change.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';

const PAGE_SIZE = 100;

const nameOf = (profile) => profile.displayName || profile.handle;

// --- The views ----------------------------------------------------------------

// A page of a view: its cursor and its entries, each with the key that
// keeps it from being listed twice and the builder of its item.
function pageOf(fetch, field, entry) {
  return async (handle, cursor) => {
    const result = await fetch(handle, cursor);
    return { cursor: result?.cursor ?? '', entries: (result?.[field] ?? []).map(entry) };
  };
}

const postEntry = (post) => ({ key: post.uri, build: (index) => createPostElement(post, index) });
const accountEntry = (profile) => ({ key: profile.did, build: (index) => accountItem(profile, index) });

// A list or a starter pack: its name and description; `kind` starts what
// the item says.
function collectionItem(kind, record, index, ...extra) {
  const text = spokenLine(`${kind}: ${record.name ?? ''}. ${record.description ?? ''}`);
  const item = makeMenuItem(el('article', { className: 'post-item', 'aria-label': text },
    el('h3', {}, record.name ?? ''), el('p', {}, record.description ?? ''), ...extra), index === 0);
  item.setAttribute('data-index', String(index));
  item.setAttribute('data-text', text);
  return item;
}

const listEntry = (list) => ({ key: list.uri, build: (index) => collectionItem('Lista', list, index) });

function packEntry(pack) {
  const build = (index) => {
    if (!pack.listUri) return collectionItem('Pacote Inicial', pack, index);
    const button = el('button', { type: 'button', className: 'btn-follow-all-pack', dataset: { listUri: pack.listUri } },
      'Seguir Todos');
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      followAllInPack(pack);
    });
    return collectionItem('Pacote Inicial', pack, index, el('div', { className: 'post-actions' }, button));
  };
  return { key: pack.uri, build };
}

const authorFeed = (filter) => pageOf(
  (handle, cursor) => FeedService.GetAuthorFeed({ actor: handle, cursor, limit: PAGE_SIZE, filter }), 'posts', postEntry);

// Each view: its sub-tab, its label and how a page of it is read. The
// network refuses an account's posts and likes while either account blocks
// the other (`ofPosts`): those views are not asked for then.
const VIEWS = {
  posts: { tab: 'ptab-posts', label: 'Posts', ofPosts: true, page: authorFeed('posts_no_replies') },
  replies: { tab: 'ptab-replies', label: 'Respostas', ofPosts: true, page: authorFeed('posts_with_replies') },
  media: { tab: 'ptab-media', label: 'Mídia', ofPosts: true, page: authorFeed('posts_with_media') },
  likes: {
    tab: 'ptab-likes', label: 'Curtidas', ofPosts: true,
    page: pageOf((handle, cursor) => FeedService.GetActorLikes(handle, cursor, PAGE_SIZE), 'posts', postEntry),
  },
  lists: {
    tab: 'ptab-lists', label: 'Listas',
    page: pageOf((handle, cursor) => SocialService.GetActorLists(handle, cursor), 'lists', listEntry),
  },
  starterPacks: {
    tab: 'ptab-packs', label: 'Pacotes Iniciais',
    page: pageOf((handle, cursor) => SocialService.GetActorStarterPacks(handle, cursor), 'starterPacks', packEntry),
  },
  followers: {
    tab: 'ptab-followers', label: 'Seguidores',
    page: pageOf((handle, cursor) => SocialService.GetFollowers(handle, cursor), 'profiles', accountEntry),
  },
  following: {
    tab: 'ptab-following', label: 'Seguindo',
    page: pageOf((handle, cursor) => SocialService.GetFollows(handle, cursor), 'profiles', accountEntry),
  },
};

const NOTHING = { cursor: '', entries: [] };
const blockedBetween = (profile) => !!(profile?.viewerBlocking || profile?.viewerBlockedBy);

function showSubTabs() {
  for (const [mode, view] of Object.entries(VIEWS)) {
    const tab = byId(view.tab);
    if (!tab) continue;
    const chosen = mode === state.profileTabMode;
    tab.setAttribute('aria-selected', chosen ? 'true' : 'false');
    tab.tabIndex = chosen ? 0 : -1;
    tab.classList.toggle('bold', chosen);
  }
}

// --- The actions on the account -------------------------------------------------

// Follow, unfollow, mute, unmute, block and unblock: each may ask first,
// says its progress, and once done says so and shows the profile again in
// its new state (`settled` tells whether a profile shows it).
const RELATIONSHIP_ACTIONS = {
  follow: {
    id: 'btn-follow', label: (p) => 'Seguir ' + nameOf(p), text: 'Seguir (S)', data: (p) => ({ did: p.did }),
    progress: () => 'Seguindo...', send: (p) => SocialService.Follow(p.did),
    done: 'Seguindo com sucesso.', failure: 'Erro ao seguir', settled: (p) => !!p.viewerFollowing,
  },
  unfollow: {
    id: 'btn-unfollow', label: (p) => 'Deixar de seguir ' + nameOf(p), text: 'Deixar de Seguir (U)',
    data: (p) => ({ uri: p.viewerFollowing }),
    progress: () => 'Deixando de seguir...', send: (p) => SocialService.Unfollow(p.viewerFollowing),
    done: 'Deixou de seguir.', failure: 'Erro ao deixar de seguir', settled: (p) => !p.viewerFollowing,
  },
  mute: {
    id: 'btn-mute', label: () => 'Silenciar', text: 'Silenciar (M)', data: (p) => ({ handle: p.handle, did: p.did }),
    confirm: (handle) => [`Deseja silenciar @${handle}?`, 'Silenciar Usuário'],
    progress: (handle) => `Silenciando @${handle}...`, send: (p) => ModerationService.MuteActor(p.did),
    done: 'Usuário silenciado.', failure: 'Erro ao silenciar', settled: (p) => !!p.viewerMuted,
  },
  unmute: {
    id: 'btn-unmute', label: () => 'Desmutar', text: 'Desmutar (M)', data: (p) => ({ did: p.did }),
    confirm: (handle) => [`Deseja remover o silêncio de @${handle}?`, 'Desmutar Usuário'],
    progress: (handle) => `Removendo silêncio de @${handle}...`,
    send: (p) => ModerationService.UnmuteActor(p.did),
    done: 'Usuário desmutado.', failure: 'Erro ao remover silêncio', settled: (p) => !p.viewerMuted,
  },
  block: {
    id: 'btn-block', label: () => 'Bloquear', text: 'Bloquear (B)', data: (p) => ({ did: p.did }),
    confirm: (handle) => [`Deseja bloquear @${handle}?`, 'Bloquear Usuário'],
    progress: (handle) => `Bloqueando @${handle}...`, send: (p) => ModerationService.BlockActor(p.did),
    done: 'Usuário bloqueado.', failure: 'Erro ao bloquear', settled: (p) => !!p.viewerBlocking,
  },
  unblock: {
    id: 'btn-unblock', label: () => 'Desbloquear', text: 'Desbloquear (B)', data: (p) => ({ did: p.did }),
    confirm: (handle) => [`Deseja desbloquear @${handle}?`, 'Desbloquear Usuário'],
    progress: (handle) => `Desbloqueando @${handle}...`, send: (p) => ModerationService.UnblockActor(p.did),
    done: 'Usuário desbloqueado.', failure: 'Erro ao desbloquear', settled: (p) => !p.viewerBlocking,
  },
};

async function changeRelationship(action, profile) {
  if (action.confirm && !await confirmDialog(...action.confirm(profile.handle))) return;
  const changed = await runAction({ progress: action.progress(profile.handle), done: action.done, failure: action.failure },
    () => action.send(profile));
  if (changed.ok) loadProfile(false, true, action.settled);
}

// The position an answer names, counted from 1; NaN when it names none.
const positionIn = (answer) => (/^\s*\d+\s*$/.test(answer) ? Number(answer) : Number.NaN);

async function addToList(profile) {
  const { handle } = profile;
  announce('Carregando suas listas...');
  try {
    const lists = (await SocialService.GetActorLists(state.loggedInHandle, ''))?.lists ?? [];
    if (lists.length === 0) {
      announceAssertive('Você ainda não possui nenhuma lista criada. Crie uma na aba de Listas (Alt+L).');
      return;
    }
    const answer = await promptDialog([`Escolha o número da lista para adicionar @${handle}:`, '',
      ...lists.map((list, i) => `${i + 1}. ${list.name}`)].join('\n'), '1', 'Adicionar a Lista');
    if (!answer) return;
    const list = lists[positionIn(answer) - 1];
    if (!list) {
      announceAssertive('Opção inválida.');
      return;
    }
    const quoted = `"${list.name}"`;
    announce(`Adicionando @${handle} à lista ${quoted}...`);
    await SocialService.AddUserToList(list.uri, profile.did);
    announceAssertive(`@${handle} adicionado à lista ${quoted} com sucesso.`);
  } catch (error) {
    sayFailure('Erro ao gerenciar em listas', error);
  }
}

// What the user is told of when the account posts, in words.
const ACTIVITY_SUBSCRIPTION_CHOICES = [
  { id: 'dialog-notify-posts', text: 'Publicações', value: 'posts' },
  { id: 'dialog-notify-replies', text: 'Publicações e respostas', value: 'posts_and_replies' },
  { id: 'dialog-notify-none', text: 'Não avisar', value: '' },
];
const ACTIVITY_SUBSCRIPTION_DONE = {
  posts: (handle) => `Você será avisado das publicações de @${handle}.`,
  posts_and_replies: (handle) => `Você será avisado das publicações e respostas de @${handle}.`,
  '': (handle) => `Você não receberá mais avisos das publicações de @${handle}.`,
};

// The account takes notices of its posts only from whom its declaration
// allows; '' when the user is one of them, else why not.
function activitySubscriptionRefusal(profile) {
  if (profile.allowSubscriptions === 'none') return `@${profile.handle} não aceita avisos de publicação.`;
  const follows = !!profile.viewerFollowing;
  if (profile.allowSubscriptions === 'mutuals' && !(follows && profile.viewerFollowedBy)) {
    return `@${profile.handle} só aceita avisos de publicação de quem segue e é seguido por ela.`;
  }
  if (!follows) return `Siga @${profile.handle} para receber avisos das publicações.`;
  return '';
}

async function chooseActivitySubscription(profile) {
  const refusal = activitySubscriptionRefusal(profile);
  if (refusal && !profile.viewerActivitySubscription) {
    announceAssertive(refusal);
    return;
  }
  // The focus starts on the choice in force, or on the first one.
  const kind = await choiceDialog(`Avisar quando @${profile.handle} publicar?`, 'Avisar quando publicar',
    ACTIVITY_SUBSCRIPTION_CHOICES, '', profile.viewerActivitySubscription || 'posts');
  if (kind === null || kind === profile.viewerActivitySubscription) return;
  const changed = await runAction({ progress: 'Salvando aviso de publicação...', done: ACTIVITY_SUBSCRIPTION_DONE[kind](profile.handle),
    failure: 'Erro ao salvar o aviso de publicação' }, () => SocialService.SetActivitySubscription(profile.did, kind));
  if (!changed.ok) return;
  await loadProfile(false, true, (p) => p.viewerActivitySubscription === kind);
  // The settings tab lists the accounts followed closely, read once the
  // network shows the change.
  loadAccountListsAfterSettings();
}

const activitySubscriptionText = (profile) => ({
  posts: 'Avisar quando publicar: publicações',
  posts_and_replies: 'Avisar quando publicar: publicações e respostas',
}[profile.viewerActivitySubscription] ?? 'Avisar quando publicar');

function actionButton(id, label, text, data, run) {
  const button = el('button', { type: 'button', id, 'aria-label': label, dataset: data }, text);
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    run();
  });
  return button;
}

function actionButtons(profile) {
  if (profile.isMe) {
    return [actionButton('btn-edit-profile', 'Editar Perfil', 'Editar Perfil', {}, () => openEditProfile(profile))];
  }
  const relationship = (action) => actionButton(action.id, action.label(profile), action.text, action.data(profile),
    () => changeRelationship(action, profile));
  const { did } = profile;
  return [
    relationship(RELATIONSHIP_ACTIONS[profile.viewerFollowing ? 'unfollow' : 'follow']),
    relationship(RELATIONSHIP_ACTIONS[profile.viewerMuted ? 'unmute' : 'mute']),
    relationship(RELATIONSHIP_ACTIONS[profile.viewerBlocking ? 'unblock' : 'block']),
    actionButton('btn-activity-subscription', activitySubscriptionText(profile), `${activitySubscriptionText(profile)} (W)`,
      { did }, () => chooseActivitySubscription(profile)),
    actionButton('btn-message', 'Enviar Mensagem', 'Mensagem', { did }, () => openConversationWith(profile)),
    actionButton('btn-manage-lists', 'Gerenciar em Listas', 'Gerenciar em Listas', { did }, () => addToList(profile)),
    actionButton('btn-report-user', 'Denunciar Usuário', 'Denunciar', { did }, () => reportAccount(profile)),
  ];
}

// --- The header card --------------------------------------------------------------

function headerCard(profile) {
  const blocked = profile.viewerBlockedBy ? 'Este usuário bloqueou você.' : '';
  const heading = `${nameOf(profile)} (@${profile.handle})${verificationText(profile.verified, profile.trustedVerifier)}`;
  const followsYou = profile.viewerFollowedBy ? 'Segue você' : '';
  const counts = [
    [profile.followersCount, ' Seguidores'], [profile.followsCount, ' Seguindo'], [profile.postsCount, ' Posts'],
  ];
  const spokenCounts = counts.map(([count, what]) => `${count ?? 0}${what}`).join(', ');
  return el('div', {
    className: 'post-item profile-header', tabindex: '0', role: 'group',
    'aria-label': spokenLine([blocked, heading, followsYou, profile.description, spokenCounts].filter(Boolean).join('. ')),
  },
  blocked ? el('p', { className: 'blocked-banner' }, blocked) : null,
  el('h3', {}, heading),
  followsYou ? el('p', {}, el('em', {}, followsYou)) : null,
  el('p', { className: 'profile-description' }, profile.description ?? ''),
  el('p', { className: 'profile-counts' }, ...counts.flatMap(([count, what], i) =>
    [el('strong', {}, String(count ?? 0)), what + (i < counts.length - 1 ? ' | ' : '')])),
  el('div', { id: 'profile-actions' }, ...actionButtons(profile)));
}

// --- Loading ----------------------------------------------------------------------------

const profileList = lists.profile;

// The account the list shows, to load it again when another is asked for,
// and its profile once its header is shown.
let shownHandle = '';
let shownProfile = null;
onAccountChange(() => {
  shownHandle = '';
  shownProfile = null;
});

// Who verified the profile shown and when (Shift+V).
export function sayWhoVerified() {
  if (!shownProfile) {
    announceAssertive('Nenhum perfil carregado.');
    return;
  }
  announce(verificationReport(shownProfile));
}

// The pinned post, under its label, before the view's first page; its
// failure leaves the view without it.
async function pinnedPostEntry(uri) {
  try {
    const post = (await FeedService.GetPosts([uri]))?.posts?.[0];
    return post ? postEntry(post) : null;
  } catch (error) {
    console.error('pinned post not loaded:', error);
    return null;
  }
}

function appendPinned(container, entry, menuLabel) {
  const group = el('div', { role: 'group', 'aria-label': 'Post Fixado', className: 'pinned-post' },
    el('div', { className: 'pinned-label', 'aria-hidden': 'true' }, 'Post Fixado'));
  container.append(group);
  profileList.add(group, [entry]);
  setMenu(container, menuLabel, true);
}

// A fresh load puts the focus back on the item it had (F5), else on the
// first item, else on the header.
function placeFocus(rememberedKey) {
  profileList.focusedIndex = profileList.indexToRefocus(rememberedKey);
  if (!mayFocus('profile')) return;
  if (profileList.focused) focusItem(profileList.focusedIndex);
  else document.querySelector('#profile-card .profile-header')?.focus();
}

// The header card and, in the posts view, the pinned post; the profile,
// or null when a newer load took over meanwhile.
async function showHeader(card, { handle, mode, menuLabel, mine, settled }) {
  card.replaceChildren('Carregando perfil...');
  shownProfile = null;
  const account = await askUntilSettled(() => SocialService.GetProfile(handle), settled);
  if (!profileList.isLatest(mine)) return null;
  shownProfile = account;
  const content = el('div', { id: 'profile-content' });
  card.replaceChildren(headerCard(account), content);
  if (!account.pinnedPostUri || mode !== 'posts' || blockedBetween(account)) return account;
  const pinned = await pinnedPostEntry(account.pinnedPostUri);
  if (!profileList.isLatest(mine)) return null;
  if (pinned) appendPinned(content, pinned, menuLabel);
  return account;
}

// settled: after an action, what the profile must show (see askUntilSettled).
export async function loadProfile(append = false, keepFocus = false, settled = null) {
  const card = byId('profile-card');
  if (!card) return;
  if (append && !profileList.cursor) {
    announceEndOfList('Fim do perfil alcançado.');
    return;
  }
  const handle = state.currentHandle;
  const mode = state.profileTabMode;
  const view = VIEWS[mode] ?? VIEWS.posts;
  const menuLabel = `${view.label} de @${handle}`;
  const rememberedKey = !append && keepFocus ? profileList.focusedKey() : '';
  let mine = profileList.ticket();
  if (append) {
    announce('Carregando mais conteúdo do perfil...');
  } else {
    mine = profileList.restart();
    showSubTabs();
  }
  try {
    await profileList.whileBusy(card, mine, async () => {
      const account = append ? null : await showHeader(card, { handle, mode, menuLabel, mine, settled });
      if (!append && !account) return;
      const page = view.ofPosts && blockedBetween(account) ? NOTHING : await view.page(handle, profileList.cursor);
      const content = byId('profile-content');
      if (!profileList.isLatest(mine) || !content) return;
      profileList.add(content, page.entries);
      profileList.cursor = page.cursor;
      const count = profileList.items.length;
      setMenu(content, menuLabel, count > 0);
      profileList.loaded = true;
      shownHandle = handle;
      announce(`Perfil carregado com ${count} itens interativos.`);
      if (!append) placeFocus(rememberedKey);
    });
  } catch (error) {
    if (!profileList.isLatest(mine)) return;
    if (!card.querySelector('.profile-header')) card.replaceChildren('Erro ao carregar perfil.');
    else if (!append) placeFocus('');
    sayFailure('Erro ao carregar perfil', error);
  }
}

// A view shown afresh, said by its label.
function showView(mode) {
  state.profileTabMode = mode;
  announce(VIEWS[mode].label);
  loadProfile();
}

// The sub-tabs: each shows its view.
export function initProfileTab() {
  for (const [mode, view] of Object.entries(VIEWS)) byId(view.tab)?.addEventListener('click', () => showView(mode));
}

registerTab('profile', {
  load: () => loadProfile(),
  stale: () => shownHandle !== state.currentHandle,
  // Ctrl+1 to Ctrl+8: the views in the sub-tabs' order, from 0.
  showViewAt: (position) => {
    const mode = Object.keys(VIEWS)[position];
    if (mode) showView(mode);
  },
  reload: (keepFocus) => loadProfile(false, keepFocus),
  // J at the last item: only past the first one, so that a list of one
  // item is not asked again.
  loadMore: () => {
    if (profileList.focusedIndex > 0) loadProfile(true);
  },
});
