// Tab switching with each tab's own list and focused item, reloading the tab
// on show, and the one registry through which the tab modules offer their
// loaders to the shell, the keys and the events.
import { announce } from './announce.js';
import { playSound } from './bridge.js';
import { elements, lists, shownList, state, TAB_KEYS } from './state.js';
import { menuItemOf, rove } from './menu.js';
import { keepPosition } from './reading-position.js';

// tab key → {
//   load():              first load on entry,
//   reload(keepFocus):   fresh reload (F5, Shift+E),
//   loadMore():          J at the last item,
//   refresh():           a background refresh (the poller's events),
//   stale():             whether what the list shows is no longer asked for
//                        (a profile list of another account),
//   ...                  anything else a tab offers (the chat's openConversation)
// }
const tabs = new Map();

export function registerTab(key, entry) {
  tabs.set(key, entry);
}

export const tabEntry = (key) => tabs.get(key) ?? null;

// Whether a load for `tab` may move the keyboard focus: only while its list
// is the one on show and no dialog (the composer, a list of posts…) holds it.
export function mayFocus(tab) {
  return state.currentTab === tab && !document.querySelector('dialog[open]');
}

// Moves the focus to the item at `index` of the list on show.
export function focusItem(index) {
  const list = shownList();
  const item = list.items[index];
  if (!item) return;
  list.focusedIndex = index;
  // A list that gives an item the focus is done loading. Said before the
  // focus moves: Orca 43, told that a list holding its focus is no longer
  // busy, puts its own focus back where its caret was, off the item, and
  // then takes the next letter key for itself.
  item.closest('[aria-busy="true"]')?.setAttribute('aria-busy', 'false');
  rove(list.items, item);
  if (item.hasAttribute('data-missing-alt')) playSound('no-description');
  item.focus();
  item.scrollIntoView?.({ block: 'nearest' });
}

// The name the tab shows, without its keys (keyboard.js keeps it).
function visibleName(key) {
  return elements.tabs[key]?.dataset.name ?? key;
}

const isShown = (node) => node instanceof HTMLElement && node.isConnected && node.getClientRects().length > 0;

// The focus never stays on something the switch hid: it goes to the panel.
function keepFocusVisible(key) {
  if (!isShown(document.activeElement) || document.activeElement === document.body) elements.panels[key]?.focus();
}

// What every switch closes first: the dialogs that sit above the tabs (the
// list dialogs), given by the page's boot so that this module needs none of
// them.
let closeDialogsAbove = () => {};

// Resolves once the tab's load, when it needed one, has ended.
export async function switchTab(key) {
  if (!TAB_KEYS.includes(key)) return;
  closeDialogsAbove();
  if (state.currentTab === 'timeline' && key === 'timeline') state.currentFeedUri = '';
  if (key !== 'timeline' && key !== state.currentTab) lists[key].loaded = false;

  for (const tab of TAB_KEYS) {
    const chosen = tab === key;
    elements.panels[tab]?.classList.toggle('hidden', !chosen);
    const button = elements.tabs[tab];
    button?.classList.toggle('active', chosen);
    // Only a real change of the selected tab is written: Orca 43 follows a
    // tab list's selection change by putting its focus on the selected tab,
    // and a change that arrives after the load has focused the first post
    // (at sign-in, the timeline "chosen" again) took the focus off the post.
    if (button && button.getAttribute('aria-selected') !== String(chosen)) {
      button.setAttribute('aria-selected', String(chosen));
    }
  }

  state.currentTab = key;
  const entering = lists[key];

  const entry = tabs.get(key);
  if ((!entering.loaded || entry?.stale?.()) && entry?.load) {
    keepFocusVisible(key);
    return entry.load();
  }
  if (entry?.load) {
    const count = entering.items.length;
    announce(`${visibleName(key)}: ${count} ${count === 1 ? 'item' : 'itens'}.`);
  } else {
    announce(`${visibleName(key)}.`);
  }
  if (entering.focused) focusItem(entering.focusedIndex);
  keepFocusVisible(key);
}

export function reloadCurrentTab(keepFocus = true) {
  const tab = state.currentTab;
  announce(`Recarregando aba ${visibleName(tab)}...`);
  tabs.get(tab)?.reload?.(keepFocus);
}

// The current item is the item that holds the focus, whether the focus sits
// on the item itself or on one of its buttons.
function followFocus(event) {
  const item = menuItemOf(event.target);
  const list = shownList();
  const index = item ? list.items.indexOf(item) : -1;
  if (index < 0) return;
  list.focusedIndex = index;
  rove(list.items, item);
  if (list === lists[state.currentTab]) keepPosition(state.currentTab, item);
}

// Left and Right (Home and End) move along the tab bar; Enter or Space on a
// tab shows it.
function moveAlongTabBar(event) {
  const buttons = [...elements.mainNav.querySelectorAll('[role="tab"]')];
  const at = buttons.indexOf(event.target);
  if (at < 0 || event.altKey || event.ctrlKey || event.metaKey) return;
  const targets = {
    ArrowRight: (at + 1) % buttons.length,
    ArrowLeft: (at - 1 + buttons.length) % buttons.length,
    Home: 0,
    End: buttons.length - 1,
  };
  if (!(event.key in targets)) return;
  event.preventDefault();
  buttons[targets[event.key]].focus();
}

export function initTabs({ beforeSwitch }) {
  closeDialogsAbove = beforeSwitch;
  for (const key of TAB_KEYS) elements.tabs[key]?.addEventListener('click', () => switchTab(key));
  elements.mainNav?.addEventListener('keydown', moveAlongTabBar);
  document.addEventListener('focusin', followFocus);
}
