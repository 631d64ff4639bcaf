// The list of drafts: the account's drafts as a menu in a dialog of its own,
// each item saying its first words and when it was saved. Enter opens the
// focused draft in the composer; X or Delete deletes it after a
// confirmation; J and K (like the arrows) move through the list.
import { DraftService, FeedService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { confirmDialog } from '../core/dialogs.js';
import { byId, el } from '../core/dom.js';
import { runAction, sayFailure } from '../core/failure.js';
import { makeMenuItem, menuItemOf, rove, setMenu, stepThrough } from '../core/menu.js';
import { shownList, state } from '../core/state.js';
import { focusItem } from '../core/tabs.js';
import { openDraft } from '../posts/composer.js';
import {
  DRAFT_REASONS, draftFirstWords, draftLabel, draftOpenedText, draftsOpenedText, savedWhen,
} from '../posts/draft-rules.js';

export const DRAFT_LIST_KEYS = [
  ['J / K, Setas acima/abaixo', 'Ir ao rascunho seguinte ou anterior'],
  ['Enter', 'Abrir o rascunho no compositor'],
  ['X / Delete', 'Excluir o rascunho (pede confirmação)'],
  ['Esc', 'Fechar a lista de rascunhos'],
];

const NO_MEDIA = { images: [], videos: [], captions: [] };

// Where the focus was when the list opened; the drafts on show by item.
let openedFrom = null;
let draftsByItem = new WeakMap();
let wired = false;

const dialog = () => byId('drafts-modal');
const container = () => byId('drafts-list');
const items = () => [...container().querySelectorAll('[role="menuitem"]')];

function draftItem(draft, first) {
  const item = el('div', { className: 'profile-list-item draft-item', 'aria-label': draftLabel(draft, state.dateFormat) },
    el('strong', {}, draftFirstWords(draft.posts)), ' ', el('small', {}, savedWhen(draft.updatedAt, state.dateFormat)));
  draftsByItem.set(item, draft);
  return makeMenuItem(item, first, () => openSelected(draft));
}

function showDrafts(drafts) {
  draftsByItem = new WeakMap();
  const list = drafts.map((draft, i) => draftItem(draft, i === 0));
  container().replaceChildren(...list);
  if (list.length === 0) container().append(el('p', {}, 'Nenhum rascunho salvo.'));
  setMenu(container(), 'Lista de rascunhos', list.length > 0);
}

// The post a draft answers or quotes, with its author's handle as the
// network gives it now (else the address's own authority); null for a new post.
async function draftTarget(draft) {
  const uri = draft.replyUri || draft.quoteUri;
  if (!uri) return null;
  const cid = draft.replyUri ? draft.replyCid : draft.quoteCid;
  let authorHandle = uri.slice('at://'.length).split('/')[0];
  try {
    authorHandle = (await FeedService.GetPosts([uri]))?.posts?.[0]?.authorHandle || authorHandle;
  } catch {
    // The handle is only the composer's title; the address stays.
  }
  return { uri, cid, authorHandle };
}

async function openSelected(draft) {
  let media = NO_MEDIA;
  if (draft.images.length > 0 || draft.videoRef) {
    try {
      media = await DraftService.GetDraftMedia(draft.id);
    } catch (error) {
      sayFailure('Erro ao abrir as mídias do rascunho', error, DRAFT_REASONS);
    }
  }
  const target = await draftTarget(draft);
  if (!dialog().open) return;
  dialog().close();
  const missing = openDraft(draft, media, target);
  announce(draftOpenedText(draft, missing));
}

// After a deletion, the item that took its place, else the one before.
function focusAfterRemoving(index) {
  const left = items();
  if (left.length === 0) {
    showDrafts([]);
    byId('btn-close-drafts').focus();
    return;
  }
  const next = left[Math.min(index, left.length - 1)];
  rove(left, next);
  next.focus();
}

async function deleteFocused(item) {
  const draft = draftsByItem.get(item);
  if (!draft) return;
  const index = items().indexOf(item);
  const confirmed = await confirmDialog(`Excluir o rascunho "${draftFirstWords(draft.posts)}"?`, 'Excluir rascunho');
  if (!confirmed) {
    item.focus();
    return;
  }
  const outcome = await runAction({
    progress: 'Excluindo rascunho...', done: 'Rascunho excluído.', failure: 'Erro ao excluir o rascunho',
    reasons: DRAFT_REASONS,
  }, () => DraftService.DeleteDraft(draft.id));
  if (!outcome.ok) {
    item.focus();
    return;
  }
  item.remove();
  focusAfterRemoving(index);
}

// The list's own keys; every other key goes on to the page's (Alt+F1, F5)
// and to the menus' (arrows, Enter).
function onKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const item = menuItemOf(event.target);
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (key === 'j' || key === 'k') {
    event.preventDefault();
    const list = items();
    stepThrough(list, list.indexOf(item), key === 'j' ? 1 : -1);
  } else if ((key === 'x' || key === 'Delete') && item) {
    event.preventDefault();
    deleteFocused(item);
  }
}

// Back where the list was opened from, unless a draft went to the composer,
// which holds the focus now.
function onClose() {
  container().replaceChildren();
  const from = openedFrom;
  openedFrom = null;
  if (byId('compose-modal')?.open) return;
  if (from?.isConnected) from.focus();
  else focusItem(shownList().focusedIndex);
}

function wire() {
  dialog().addEventListener('keydown', onKey);
  dialog().addEventListener('close', onClose);
  byId('btn-close-drafts').addEventListener('click', () => dialog().close());
  wired = true;
}

// Opens the list of drafts, read anew from the network.
export async function openDraftsList() {
  if (!wired) wire();
  if (dialog().open) return;
  openedFrom = document.activeElement === document.body ? null : document.activeElement;
  container().replaceChildren(el('p', {}, 'Carregando rascunhos...'));
  setMenu(container(), '', false);
  dialog().showModal();
  byId('btn-close-drafts').focus();
  announce('Carregando rascunhos...');
  let list;
  try {
    list = await DraftService.ListDrafts();
  } catch (error) {
    if (!dialog().open) return;
    container().replaceChildren(el('p', {}, 'Os rascunhos não puderam ser carregados.'));
    sayFailure('Erro ao carregar os rascunhos', error, DRAFT_REASONS);
    return;
  }
  if (!dialog().open) return;
  const drafts = list?.drafts ?? [];
  showDrafts(drafts);
  announceAssertive(draftsOpenedText(drafts.length));
  (items()[0] ?? byId('btn-close-drafts')).focus();
}
