// Walking a thread like a tree in the thread dialog ("Árvore de Diálogo"):
// the keys of the key table move to the focused post's parent, the thread's
// first post, the next and previous post of the same level and the first
// reply, and read the whole branch under the focused post.
//
// Each item of the dialog carries its place in the thread ("Nível 2,
// resposta a @bob.test"), which its spoken summary says first: a move only
// moves the focus, and the screen reader says the place once, with the
// post, as it speaks the newly focused item.
//
// Reading a branch hands every post of it to the announcer at once, polite,
// in reading order; the shell speaks them one after another. The focus stays
// on the post the reading started from: a focus that followed would have the
// screen reader speak each post a second time as it arrived, and the page
// cannot tell when the voice reaches a post. Any key pressed meanwhile stops
// the reading: the texts not yet spoken are dropped, and the key does what
// it does.
import { announce, announceAssertive, dropWaitingAnnouncements } from '../core/announce.js';
import { byId } from '../core/dom.js';
import { menuItemOf } from '../core/menu.js';
import { respeak } from '../core/spoken.js';
import { focusItem } from '../core/tabs.js';
import { showPostsListModal } from '../dialogs/list-dialogs.js';
import { buildThreadTree } from './thread-tree.js';

export const THREAD_TITLE = 'Árvore de Diálogo';

// The thread on show: its tree and its items, in the dialog's order.
let walk = null;
// The reading under way: the listener that stops it.
let reading = null;

export function showThread(posts) {
  const list = posts ?? [];
  const tree = buildThreadTree(list);
  let items = [];
  showPostsListModal(THREAD_TITLE, list, (made) => {
    items = made;
    made.forEach((item, i) => {
      item.setAttribute('data-thread-place', tree.place(list[i]?.uri ?? ''));
      respeak(item);
    });
  });
  walk = { tree, items };
  const dialog = byId('posts-list-modal');
  dialog.addEventListener('close', () => {
    stopReading();
    walk = null;
  }, { once: true });
}

// The thread item that holds the focus, or null: the keys act only there.
export function focusedThreadItem() {
  if (!walk || !byId('posts-list-modal')?.open) return null;
  const item = menuItemOf(document.activeElement);
  return item && walk.items.includes(item) ? item : null;
}

const uriOf = (item) => item.getAttribute('data-uri') ?? '';

// Where each move goes, and what is said when it cannot.
const MOVES = {
  parent: {
    to: (tree, uri) => tree.parent(uri),
    refusal: (tree, uri) => (tree.parentMissing(uri)
      ? 'O post respondido não está disponível.' : 'Este é o post inicial da thread.'),
  },
  root: {
    to: (tree, uri) => (tree.root(uri) === uri ? null : tree.root(uri)),
    refusal: (tree, uri) => (tree.parentMissing(uri)
      ? 'Este é o primeiro post disponível da thread.' : 'Este é o post inicial da thread.'),
  },
  firstReply: { to: (tree, uri) => tree.firstReply(uri), refusal: () => 'Este post não tem resposta.' },
  nextSibling: { to: (tree, uri) => tree.nextSibling(uri), refusal: () => 'Não há post seguinte neste nível.' },
  previousSibling: {
    to: (tree, uri) => tree.previousSibling(uri), refusal: () => 'Não há post anterior neste nível.',
  },
};

export function moveInThread(kind) {
  const item = focusedThreadItem();
  if (!item) return;
  const { to, refusal } = MOVES[kind];
  const uri = uriOf(item);
  const target = to(walk.tree, uri);
  const index = walk.items.findIndex((each) => uriOf(each) === target);
  if (target === null || index < 0) {
    announceAssertive(refusal(walk.tree, uri));
    return;
  }
  focusItem(index);
}

export function readBranch() {
  const item = focusedThreadItem();
  if (!item) return;
  stopReading();
  const byUri = new Map(walk.items.map((each) => [uriOf(each), each]));
  for (const uri of walk.tree.branch(uriOf(item))) {
    const post = byUri.get(uri);
    if (post) announce(post.getAttribute('aria-label') ?? '');
  }
  announce('Fim do ramo.');
  // Added while the key that started the reading is still on its way: a
  // listener added now hears only the presses after it.
  const stop = (event) => {
    if (!event.repeat) stopReading();
  };
  window.addEventListener('keydown', stop, true);
  reading = { stop };
}

function stopReading() {
  if (!reading) return;
  window.removeEventListener('keydown', reading.stop, true);
  reading = null;
  dropWaitingAnnouncements();
}
