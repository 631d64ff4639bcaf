// The two list dialogs (profiles, posts), the profile picker, the
// go-to-profile dialog, and opening a profile.
import { announce, announceAssertive } from '../core/announce.js';
import { createPostElement } from '../posts/post-element.js';
import { byId, el } from '../core/dom.js';
import { spokenLine } from '../core/format.js';
import { closeDialogList, openDialogList, shownList, state } from '../core/state.js';
import { switchTab } from '../core/tabs.js';
import { makeMenuItem, setMenu, stepThrough } from '../core/menu.js';

const afterEvent = (work) => setTimeout(work, 0);

export function openProfile(handle) {
  state.currentHandle = handle;
  state.profileTabMode = 'posts';
  announce('Abrindo perfil de @' + handle);
  switchTab('profile');
}

export function profilesListItems() {
  return [...(byId('profiles-list-container')?.querySelectorAll('.profile-list-item') ?? [])];
}

// J and K (Down and Up) inside the profiles dialog: one item per press; up
// from the first item goes to the close button, and from there down to the
// first item and up to the last.
export function moveInProfilesList(step) {
  const items = profilesListItems();
  if (items.length === 0) return;
  const at = items.indexOf(document.activeElement);
  if (at < 0) {
    stepThrough(items, step > 0 ? -1 : items.length, step);
  } else if (at === 0 && step < 0) {
    items[0].tabIndex = -1;
    byId('btn-close-profiles-list').focus();
  } else if (at + step >= 0 && at + step < items.length) {
    stepThrough(items, at, step);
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
    const open = () => {
      modal.close();
      openProfile(profile.handle);
    };
    container.append(makeMenuItem(el('div', {
      className: 'profile-list-item', 'aria-label': spokenLine(`Perfil: ${name}, @${profile.handle}`),
    }, el('strong', {}, name), ' ', el('small', {}, '@' + profile.handle)), i === 0, open));
  });
  setMenu(container, 'Lista de perfis', list.length > 0);
  if (!modal.open) modal.showModal();
  announceAssertive(`Modal aberto: ${title}. ${list.length} perfis exibidos. `
    + 'Use J e K ou setas para navegar, Enter para abrir, e Esc para fechar.');
  afterEvent(() => (profilesListItems()[0] ?? byId('btn-close-profiles-list')).focus());
}

// prepare(items), when given, finishes the items before any of them is
// shown or focused (the thread dialog adds each post's place).
export function showPostsListModal(title, posts, prepare = null) {
  const modal = byId('posts-list-modal');
  const container = byId('posts-list-container');
  byId('posts-list-title').textContent = title;
  container.replaceChildren();
  const list = posts ?? [];
  const items = list.map((post, i) => createPostElement(post, i));
  prepare?.(items);
  if (items.length === 0) container.append(el('p', { role: 'alert' }, 'Nenhum post encontrado.'));
  container.append(...items);
  setMenu(container, 'Lista de posts', items.length > 0);
  openDialogList(items);
  if (!modal.open) modal.showModal();
  announceAssertive(`Modal aberto: ${title}. ${items.length} publicações exibidas. `
    + 'Use J e K para navegar entre os posts, e Esc para fechar.');
  (items[0] ?? byId('btn-close-posts-list')).focus();
}

export function isOpen(id) {
  return byId(id)?.open === true;
}

// Closes both list dialogs before a tab switch; the posts dialog's list
// goes at once, and the focus stays with the switch.
export function closeListDialogs() {
  if (isOpen('posts-list-modal')) {
    closeDialogList();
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
    item.addEventListener('click', () => {
      modal.close();
      openProfile(handle);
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
    if (closeDialogList()) afterEvent(() => shownList().focused?.focus());
    announce('Modal fechado.');
  });
  byId('btn-close-posts-list').addEventListener('click', () => postsModal.close());

  const profilesModal = byId('profiles-list-modal');
  const profilesFrom = returnFocusOnClose(profilesModal);
  profilesModal.addEventListener('close', () => afterEvent(() => {
    if (!document.querySelector('dialog[open]')) profilesFrom()?.focus?.();
  }));
  byId('btn-close-profiles-list').addEventListener('click', () => profilesModal.close());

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
