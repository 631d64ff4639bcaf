// One list the user moves through: its items, the one focused, the cursor of
// its next page, whether it was loaded, and the guard that lets only the
// latest fresh load write into it. Every tab's list and the posts dialog's
// list is one of these; nothing else keeps a list's state.

// What identifies an item in its list: the key it was added under, else its
// post's address (a post item built again keeps both).
export const keyOf = (item) => item?.getAttribute('data-key') || item?.getAttribute('data-uri') || '';

export class PagedList {
  items = [];
  focusedIndex = -1;
  cursor = '';
  loaded = false;
  // The key of the item the reader had reached when the list opened: the
  // items above it are the unread ones.
  readUpTo = '';
  #generation = 0;

  // A fresh load: the items, the focus and the cursor go, and an answer to
  // any earlier request is dropped from now on. Returns this load's ticket.
  restart() {
    this.cursor = '';
    this.readUpTo = '';
    this.set([], -1);
    return this.claim();
  }

  // A load that keeps what the list shows until its answer replaces it; an
  // answer to any earlier request is dropped from now on.
  claim() {
    this.#generation += 1;
    return this.#generation;
  }

  // A further page's ticket: a fresh load started meanwhile drops its answer.
  ticket() {
    return this.#generation;
  }

  isLatest(ticket) {
    return ticket === this.#generation;
  }

  // Runs `request` with `container` marked busy; the mark goes when it ends,
  // unless a newer load has taken over the list meanwhile.
  async whileBusy(container, ticket, request) {
    container?.setAttribute('aria-busy', 'true');
    try {
      return await request();
    } finally {
      if (this.isLatest(ticket)) container?.setAttribute('aria-busy', 'false');
    }
  }

  get focused() {
    return this.items[this.focusedIndex] ?? null;
  }

  focusedKey() {
    return keyOf(this.focused);
  }

  // Replaces the items (numbered in order) and, when given, the focused index.
  set(items, focusedIndex) {
    items.forEach((item, index) => item.setAttribute('data-index', String(index)));
    this.items = items;
    if (focusedIndex !== undefined) this.focusedIndex = focusedIndex;
  }

  // Adds after the last item, in `container`, each entry ({ key, build(index) })
  // whose key is not listed yet; an entry without a key is always added.
  // Returns how many were added.
  add(container, entries) {
    const listed = new Set(this.items.map(keyOf));
    let added = 0;
    for (const { key, build } of entries) {
      if (key && listed.has(key)) continue;
      const item = build(this.items.length);
      if (key) {
        listed.add(key);
        item.setAttribute('data-key', key);
      }
      item.setAttribute('data-index', String(this.items.length));
      container?.append(item);
      this.items.push(item);
      added += 1;
    }
    return added;
  }

  // Where the focus goes after a fresh load: the item it was on (by key),
  // else the place it was at, else the first item; -1 for an empty list.
  indexToRefocus(key, wasAt = 0) {
    if (this.items.length === 0) return -1;
    const found = key ? this.items.findIndex((item) => keyOf(item) === key) : -1;
    if (found >= 0) return found;
    return Math.min(Math.max(wasAt, 0), this.items.length - 1);
  }

  // Takes `item` out of the list; the focus stays on the item it was on, or
  // on the one now at its place. Returns the new focused index, or null when
  // the list did not hold the item.
  remove(item) {
    const at = this.items.indexOf(item);
    if (at < 0) return null;
    const rest = this.items.filter((each) => each !== item);
    const index = this.focusedIndex > at ? this.focusedIndex - 1 : Math.min(this.focusedIndex, rest.length - 1);
    this.set(rest, index);
    return index;
  }

  // Puts `fresh` where `stale` was, when the list holds it.
  swap(stale, fresh) {
    const at = this.items.indexOf(stale);
    if (at >= 0) this.items[at] = fresh;
  }
}
