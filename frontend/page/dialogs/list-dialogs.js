// The two list dialogs (profiles, posts), the profile picker, the
// go-to-profile dialog, and opening a profile.
import { announce, announceAssertive } from '../core/announce.js';
import { createPostElement } from '../posts/post-element.js';
import { byId, el } from '../core/dom.js';
import { spokenLine } from '../core/format.js';
import { postsDialog, state } from '../core/state.js';
import { switchTab } from '../core/tabs.js';
import { makeMenuItem, rove as moveTabStop, setMenu } from '../core/menu.js';

const afterEvent = (work) => setTimeout(work, 0);

export function openProfile(handle) {
  state.currentHandle = handle;
  state.profileTabMode = 'posts';
  announce('Abrindo perfil de @' + handle);
  switchTab('profile');
}

// Arrow keys (and J/K where asked) move among the items of a list with a
// roving tabindex.
function rove(items, from, step) {
  if (items.length === 0) return;
  const next = items[(from + step + items.length) % items.length];
  moveTabStop(items, next);
  next.focus();
}

export function profilesListItems() {
  return [...(byId('profiles-list-container')?.querySelectorAll('.profile-list-item') ?? [])];
}

// J and K (Down and Up) inside the profiles dialog: one item per press; up
// from the first item goes to the close button.
export function moveInProfilesList(step) {
  const items = profilesListItems();
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement);
  if (at < 0) {
    if (step > 0) rove(items, -1, 1);
  } else if (at === 0 && step < 0) {
    items[0].tabIndex = -1;
    byId('btn-close-profiles-list').focus();
  } else if (at + step >= 0 && at + step < items.length) {
    rove(items, at, step);
  }
}

export function showProfilesListModal(title, profiles) {
  const modal = byId('profiles-list-modal');
  const container = byId('profiles-list-container');
  byId('profiles-list-title').textContent = title;
  container.replaceChildren();
  const list = profiles ?? [];
  if (list.length === 0) {
    container.append(el('p', { role: 'alert' }, 'Nenhum perfil encontrado.'));
  }
  list.forEach((profile, i) => {
    const name = profile.displayName || profile.handle;
    const item = makeMenuItem(el('div', {
      className: 'profile-list-item', 'aria-label': spokenLine(`Perfil: ${name}, @${profile.handle}`),
    }, el('strong', {}, name), ' ', el('small', {}, '@' + profile.handle)), i === 0);
    const open = () => {
      modal.close();
      openProfile(profile.handle);
    };
    item.addEventListener('click', open);
    item.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        open();
      }
    });
    container.append(item);
  });
  setMenu(container, 'Lista de perfis', list.length > 0);
  if (!modal.open) modal.showModal();
  announceAssertive(`Modal aberto: ${title}. ${list.length} perfis exibidos. `
    + 'Use J e K ou setas para navegar, Enter para abrir, e Esc para fechar.');
  afterEvent(() => (profilesListItems()[0] ?? byId('btn-close-profiles-list')).focus());
}

// Puts back the list that the posts dialog had replaced.
function restoreFromPostsDialog() {
  const saved = postsDialog.saved;
  if (!saved) return null;
  postsDialog.saved = null;
  if (state.currentPosts === saved.dialogPosts) {
    state.currentPosts = saved.posts;
    state.focusedPostIndex = saved.index;
  }
  return saved;
}

export function showPostsListModal(title, posts) {
  const modal = byId('posts-list-modal');
  const container = byId('posts-list-container');
  byId('posts-list-title').textContent = title;
  container.replaceChildren();
  const list = posts ?? [];
  const items = list.map((post, i) => createPostElement(post, i));
  if (items.length === 0) container.append(el('p', { role: 'alert' }, 'Nenhum post encontrado.'));
  container.append(...items);
  setMenu(container, 'Lista de posts', items.length > 0);

  if (!postsDialog.saved) {
    postsDialog.saved = {
      tab: state.currentTab, posts: state.currentPosts, index: state.focusedPostIndex, dialogPosts: null,
    };
  }
  if (items.length > 0) {
    postsDialog.saved.dialogPosts = items;
    state.currentPosts = items;
    state.focusedPostIndex = 0;
  }
  if (!modal.open) modal.showModal();
  announceAssertive(`Modal aberto: ${title}. ${items.length} publicações exibidas. `
    + 'Use J e K para navegar entre os posts, e Esc para fechar.');
  (items[0] ?? byId('btn-close-posts-list')).focus();
}

export function isOpen(id) {
  return byId(id)?.open === true;
}

// Closes both list dialogs; the posts dialog puts its list back at once, so
// that a tab switch saves the tab's own list.
export function closeListDialogs() {
  if (isOpen('posts-list-modal')) {
    restoreFromPostsDialog();
    byId('posts-list-modal').close();
  }
  if (isOpen('profiles-list-modal')) byId('profiles-list-modal').close();
}

function showProfilePicker(handles) {
  const modal = byId('profile-picker-modal');
  const list = byId('profile-picker-list');
  list.replaceChildren();
  const buttons = handles.map((handle, i) => {
    const item = el('button', { type: 'button', role: 'menuitem', tabindex: i === 0 ? '0' : '-1' }, '@' + handle);
    item.setAttribute('data-handle', handle);
    const open = () => {
      modal.close();
      openProfile(handle);
    };
    item.addEventListener('click', open);
    item.addEventListener('keydown', (event) => {
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        rove(buttons, buttons.indexOf(item), event.key === 'ArrowDown' ? 1 : -1);
      }
    });
    return item;
  });
  list.append(...buttons);
  modal.showModal();
  buttons[0]?.focus();
  announce('Múltiplos perfis encontrados. Use as setas para selecionar.');
}

// P on an item: the author, the replied-to, the reposter and the quoted
// author, each once.
export function openProfileOfItem(item) {
  const handles = [];
  for (const name of ['data-author-handle', 'data-reply-to', 'data-reposted-by', 'data-quote-author-handle']) {
    const handle = item.getAttribute(name);
    if (handle && !handles.includes(handle)) handles.push(handle);
  }
  if (handles.length === 1) openProfile(handles[0]);
  else if (handles.length > 1) showProfilePicker(handles);
}

export function openDirectProfile() {
  const input = byId('direct-profile-input');
  input.value = '';
  byId('direct-profile-modal').showModal();
  input.focus();
  announce('Digite o handle do perfil que deseja acessar.');
}

// The focus goes back where it was when a dialog closes.
function returnFocusOnClose(modal) {
  let from = null;
  new MutationObserver(() => {
    if (modal.open) from = document.activeElement;
  }).observe(modal, { attributes: true, attributeFilter: ['open'] });
  return () => from;
}

export function initListDialogs() {
  const postsModal = byId('posts-list-modal');
  postsModal.addEventListener('close', () => {
    const saved = restoreFromPostsDialog();
    if (saved) {
      afterEvent(() => {
        if (state.currentPosts === saved.posts) state.currentPosts[state.focusedPostIndex]?.focus();
      });
    }
    announce('Modal fechado.');
  });
  const closePosts = byId('btn-close-posts-list');
  closePosts.addEventListener('click', () => postsModal.close());
  closePosts.addEventListener('keydown', (event) => {
    const key = event.key.toLowerCase();
    const items = state.currentPosts;
    if (!postsDialog.saved?.dialogPosts || items !== postsDialog.saved.dialogPosts) return;
    if (key === 'arrowdown' || key === 'j') {
      event.preventDefault();
      event.stopPropagation();
      state.focusedPostIndex = 0;
      items[0]?.focus();
    } else if (key === 'arrowup' || key === 'k') {
      event.preventDefault();
      event.stopPropagation();
      state.focusedPostIndex = items.length - 1;
      items[items.length - 1]?.focus();
    }
  });

  const profilesModal = byId('profiles-list-modal');
  const profilesFrom = returnFocusOnClose(profilesModal);
  profilesModal.addEventListener('close', () => afterEvent(() => {
    if (!document.querySelector('dialog[open]')) profilesFrom()?.focus?.();
  }));
  const closeProfiles = byId('btn-close-profiles-list');
  closeProfiles.addEventListener('click', () => profilesModal.close());
  closeProfiles.addEventListener('keydown', (event) => {
    const key = event.key.toLowerCase();
    const items = profilesListItems();
    if (key === 'arrowdown' || key === 'j') {
      event.preventDefault();
      event.stopPropagation();
      if (items.length) rove(items, -1, 1);
    } else if (key === 'arrowup' || key === 'k') {
      event.preventDefault();
      event.stopPropagation();
      if (items.length) rove(items, items.length, -1);
    }
  });

  const picker = byId('profile-picker-modal');
  byId('btn-close-profile-picker').addEventListener('click', () => picker.close());

  const direct = byId('direct-profile-modal');
  byId('btn-close-direct-profile').addEventListener('click', () => direct.close());
  byId('direct-profile-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const handle = byId('direct-profile-input').value.trim().replace(/^@/, '');
    direct.close();
    if (handle) openProfile(handle);
  });
}
