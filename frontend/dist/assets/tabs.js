// Tab switching with each tab's own list and focused item, and reloading
// the tab on show. Loaders register themselves here by tab key.
import { announce } from './announce.js';
import { elements, state, TAB_KEYS } from './state.js';
import { closeListDialogs } from './list-dialogs.js';

// tab key → { load(): first load on entry, reload(keepFocus): fresh reload }
const loaders = new Map();

export function registerLoader(tab, loader) {
  loaders.set(tab, loader);
}

// Whether a load for `tab` may move the keyboard focus: only while its list
// is the one on show and no dialog (the composer, a list of posts…) holds it.
export function mayFocus(tab) {
  return state.currentTab === tab && !document.querySelector('dialog[open]');
}

export function focusItem(index) {
  const item = state.currentPosts[index];
  if (!item) return;
  state.focusedPostIndex = index;
  item.focus();
  item.scrollIntoView?.({ block: 'nearest' });
}

export function switchTab(key) {
  if (!TAB_KEYS.includes(key)) return;
  closeListDialogs();
  if (state.currentTab === 'timeline' && key === 'timeline') state.currentFeedUri = '';
  if (key !== 'timeline' && key !== state.currentTab) state.tabStates[key].loaded = false;

  const leaving = state.tabStates[state.currentTab];
  leaving.posts = state.currentPosts;
  leaving.focusedIndex = state.focusedPostIndex;

  for (const tab of TAB_KEYS) {
    elements.panels[tab]?.classList.add('hidden');
    const button = elements.tabs[tab];
    button?.setAttribute('aria-selected', 'false');
    button?.classList.remove('active');
  }
  elements.panels[key]?.classList.remove('hidden');
  elements.tabs[key]?.setAttribute('aria-selected', 'true');
  elements.tabs[key]?.classList.add('active');

  state.currentTab = key;
  const entering = state.tabStates[key];
  state.currentPosts = entering.posts;
  state.focusedPostIndex = entering.focusedIndex;

  const loader = loaders.get(key);
  const stale = !entering.loaded || (key === 'profile' && entering.lastHandle !== state.currentHandle);
  if (stale && loader) {
    loader.load();
    return;
  }
  announce(` ${key}: ${state.currentPosts.length} itens.`);
  if (state.focusedPostIndex >= 0 && state.focusedPostIndex < state.currentPosts.length) {
    focusItem(state.focusedPostIndex);
  }
}

export function reloadCurrentTab(keepFocus = true) {
  const tab = state.currentTab;
  announce(`Recarregando aba ${tab}...`);
  loaders.get(tab)?.reload?.(keepFocus);
}
