// Where the reader stopped in each list (the timeline, each feed, the
// notifications, each conversation), kept by the program per account, so
// that the list opens there again after a tab switch or a restart, with how
// many newer items there are. An item's place is its address (a message's
// id) and its time (data-created-at), which finds the nearest newer item once
// it is gone.
import { ReadingPositionService } from './api.js';
import { keyOf } from './paged-list.js';
import { state } from './state.js';
import { onAccountChange } from './account-change.js';

// The name a tab's list keeps its place under; null for a list that keeps none.
function positionKeyOf(tab) {
  if (tab === 'timeline') return state.currentFeedUri ? `feed:${state.currentFeedUri}` : 'timeline';
  if (tab === 'notifications') return 'notifications';
  if (tab === 'chat' && state.activeConvoId) return `chat:${state.activeConvoId}`;
  return null;
}

const placeOfItem = (item) => ({
  uri: item?.getAttribute('data-uri') || item?.getAttribute('data-message-id') || '',
  sortAt: item?.getAttribute('data-created-at') ?? '',
});

// The newest place asked to be kept, per list, while an earlier one is
// being written: each list writes one place at a time, the latest.
const waiting = new Map();
const writing = new Set();
// The places still waiting were the account left's.
onAccountChange(() => waiting.clear());

async function write(key) {
  writing.add(key);
  while (waiting.has(key)) {
    const { uri, sortAt } = waiting.get(key);
    waiting.delete(key);
    try {
      await ReadingPositionService.SaveReadingPosition(key, uri, sortAt);
    } catch (error) {
      console.error('the reading position was not kept:', error);
    }
  }
  writing.delete(key);
}

// The item that took the focus in the tab's list becomes the list's place.
export function keepPosition(tab, item) {
  const key = positionKeyOf(tab);
  const place = placeOfItem(item);
  if (!key || !place.uri) return;
  waiting.set(key, place);
  if (!writing.has(key)) write(key);
}

// The tab's list's kept place ({ postUri, sortAt }), or null.
export async function keptPosition(tab) {
  const key = positionKeyOf(tab);
  if (!key) return null;
  try {
    const kept = await ReadingPositionService.GetReadingPosition(key);
    return kept?.postUri ? kept : null;
  } catch (error) {
    console.error('the reading position could not be read:', error);
    return null;
  }
}

// Where `kept` is among `places` ({ uri, sortAt }, newest first): its own
// index (exact), else the nearest newer item's, else the first item's (all
// are older). The index is also how many newer items there are. null when
// there is nothing to go back to.
export function placeOf(places, kept) {
  if (!kept?.postUri || places.length === 0) return null;
  const exact = places.findIndex((place) => place.uri === kept.postUri);
  if (exact >= 0) return { index: exact, exact: true };
  let nearest = 0;
  places.forEach((place, index) => {
    if (kept.sortAt && place.sortAt > kept.sortAt) nearest = index;
  });
  return { index: nearest, exact: false };
}

export const placesOf = (items) => items.map(placeOfItem);

// placeOf for a list shown oldest first (a conversation): `index` is the
// item's own index there, `newer` how many come after it.
export function placeAmongOldestFirst(places, kept) {
  const place = placeOf([...places].reverse(), kept);
  return place && { index: places.length - 1 - place.index, newer: place.index, exact: place.exact };
}

// What the reader hears on coming back, after the list's own words: how
// many newer items are above, and, when the item they were on is gone, that
// the nearest newer one stands in for it; nothing when they are back on the
// first item. `place.newer` (else `place.index`) is how many newer items
// there are; `words`: { none, one, many, where }, as "Nenhum post novo",
// "post novo", "posts novos", "acima" (the default) or "abaixo".
export function returnText(place, { none, one, many, where = 'acima' }) {
  if (!place) return '';
  const newer = place.newer ?? place.index;
  if (place.exact && newer === 0) return '';
  const count = newer === 0 ? `${none} ${where}.` : `${newer} ${newer === 1 ? one : many} ${where}.`;
  if (place.exact) return count;
  return `O item onde você parou não está mais na lista; o foco está no mais próximo dele. ${count}`;
}

// A list's words on loading (`loaded`), followed by returnText's when it
// has any.
export function loadedText(loaded, place, words) {
  const back = returnText(place, words);
  return back ? `${loaded.trimEnd()} ${back}` : loaded;
}

// The list opened at its kept place: the items above it are the unread ones
// (see oldestUnreadIndex).
export function markReadUpTo(list, place) {
  if (place) list.readUpTo = keyOf(list.items[place.index]);
}

// The oldest item above where the reader was when the list opened (or
// above the first item before newer ones came on top); -1 when none.
export function oldestUnreadIndex(list) {
  const at = list.items.findIndex((item) => keyOf(item) === list.readUpTo);
  return at > 0 ? at - 1 : -1;
}
