// What a post's buttons and the keys do to a post item: each action lives
// here once. After a toggle the post's record, the item's data, its button,
// its metric and its spoken summary all say the new state; the toggles
// resolve true when they changed something.
import { ModerationService, PostBuilderService, SocialService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { runAction, sayFailure } from '../core/failure.js';
import { confirmDialog, promptDialog } from '../core/dialogs.js';
import { openComposer } from './composer.js';
import { shownList, state } from '../core/state.js';
import { respeak } from '../core/spoken.js';
import { focusItem } from '../core/tabs.js';
import { REPORT_REASON } from '../accounts/account-actions.js';


const attr = (item, name) => item.getAttribute(`data-${name}`) ?? '';

// Items built again (post-element.js) point to the element that replaced
// them, so that an action still running on an old element finishes on the
// one in the page.
const replacedBy = new WeakMap();

export function noteReplacement(old, fresh) {
  replacedBy.set(old, fresh);
}

export function latest(item) {
  let current = item;
  while (replacedBy.has(current)) current = replacedBy.get(current);
  return current;
}

export const metricsText = (post) =>
  `Respostas: ${post.replyCount ?? 0}, Reposts: ${post.repostCount ?? 0}, Curtidas: ${post.likeCount ?? 0}`;

// Whether the item is the signed-in user's: its handle (or, without one, its
// author) or its DID is the session's.
export function isOwnItem(item) {
  const me = state.loggedInHandle;
  if (!me) return false;
  return (attr(item, 'author-handle') || attr(item, 'author')) === me || attr(item, 'author-did') === me;
}

function setButton(item, cls, label, text) {
  const button = item.querySelector(`.post-actions .${cls}`);
  if (!button) return;
  button.setAttribute('aria-label', label);
  button.textContent = text;
}

// The counts live on the post's record, so that repeated toggles count on.
function changeCount(item, post, field, step, cls, shown, spoken) {
  post[field] = Math.max(0, (post[field] ?? 0) + step);
  const metric = item.querySelector(`.post-metrics .${cls}`);
  if (metric) {
    metric.textContent = `${post[field]} ${shown}`;
    metric.setAttribute('aria-label', `${post[field]} ${spoken}`);
  }
  item.setAttribute('data-metrics', metricsText(post));
}

// The three toggles: whether the user likes, reposts or saved the post is
// the address of the user's record (the viewer field), empty when not.
const TOGGLES = {
  like: {
    field: 'viewerLike', data: 'data-viewer-like', button: 'btn-like',
    count: { field: 'likeCount', cls: 'metric-likes', shown: 'Curtidas', spoken: 'curtidas' },
    on: {
      label: 'Descurtir', text: 'Descurtir (L)', done: 'Curtido com sucesso', failure: 'Erro ao curtir',
      send: (item) => PostBuilderService.LikePost(attr(item, 'uri'), attr(item, 'cid')),
      stored: (uri) => uri ?? '',
    },
    off: {
      label: 'Curtir', text: 'Curtir (L)', done: 'Descurtido com sucesso', failure: 'Erro ao descurtir',
      send: (item, record) => PostBuilderService.UnlikePost(record),
    },
  },
  repost: {
    field: 'viewerRepost', data: 'data-viewer-repost', button: 'btn-repost',
    count: { field: 'repostCount', cls: 'metric-reposts', shown: 'Reposts', spoken: 'reposts' },
    on: {
      label: 'Desfazer Repost', text: 'Desfazer Repost (T)', progress: 'Repostando...', done: 'Repostado com sucesso',
      failure: 'Erro ao repostar',
      send: (item) => PostBuilderService.Repost(attr(item, 'uri'), attr(item, 'cid')),
      stored: (uri) => uri || 'reposted',
    },
    off: {
      label: 'Repostar', text: 'Repost (T)', progress: 'Desfazendo repost...', done: 'Repost desfeito com sucesso',
      failure: 'Erro ao desfazer repost',
      send: (item, record) => PostBuilderService.DeleteRepost(record),
    },
  },
  bookmark: {
    field: 'viewerBookmark', data: 'data-viewer-bookmark', button: 'btn-bookmark',
    on: {
      label: 'Remover dos Salvos', text: 'Salvo (Shift+S)', progress: 'Salvando post...', done: 'Post salvo com sucesso',
      failure: 'Erro ao alterar salvos',
      send: (item) => PostBuilderService.BookmarkPost(attr(item, 'uri'), attr(item, 'cid')),
      stored: (reference) => reference || 'bookmarked',
    },
    off: {
      label: 'Salvar Publicação', text: 'Salvar (Shift+S)', progress: 'Removendo dos salvos...',
      done: 'Post removido dos salvos', failure: 'Erro ao alterar salvos',
      send: (item, record) => PostBuilderService.UnbookmarkPost(record, attr(item, 'uri')),
    },
  },
};

// The toggles still waiting for their answer, as "kind uri": a second press
// meanwhile would send the same change again (on a slow server, two likes of
// one post), so it is not taken.
const pendingToggles = new Set();

// Flips one toggle; resolves true when the post changed.
async function toggle(kind, item, post) {
  const spec = TOGGLES[kind];
  const pending = `${kind} ${attr(item, 'uri')}`;
  if (pendingToggles.has(pending)) return false;
  pendingToggles.add(pending);
  const record = post[spec.field] ?? '';
  const step = record ? spec.off : spec.on;
  try {
    if (step.progress) announce(step.progress);
    const answer = await step.send(item, record);
    post[spec.field] = record ? '' : step.stored(answer);
    item.setAttribute(spec.data, post[spec.field]);
    setButton(item, spec.button, step.label, step.text);
    if (spec.count) {
      const { field, cls, shown, spoken } = spec.count;
      changeCount(item, post, field, record ? -1 : 1, cls, shown, spoken);
    }
    respeak(item);
    announceAssertive(step.done);
    return true;
  } catch (error) {
    sayFailure(step.failure, error);
    return false;
  } finally {
    pendingToggles.delete(pending);
  }
}

export const toggleLike = (item, post) => toggle('like', item, post);
export const toggleRepost = (item, post) => toggle('repost', item, post);
export const toggleBookmark = (item, post) => toggle('bookmark', item, post);

const composeTarget = (item) => ({
  uri: attr(item, 'uri'), cid: attr(item, 'cid'), authorHandle: attr(item, 'author-handle') || attr(item, 'author'),
  quotesDisabled: attr(item, 'quotes-disabled') === 'true',
});
export const replyTo = (item) => openComposer('reply', composeTarget(item));
export const quote = (item) => openComposer('quote', composeTarget(item));

export function muteThread(item) {
  return runAction({ progress: 'Mutando thread...', done: 'Thread mutada com sucesso.', failure: 'Erro ao mutar thread' },
    () => ModerationService.MuteThread(attr(item, 'uri')));
}

export async function hideReply(item) {
  const uri = attr(item, 'uri');
  const root = attr(item, 'root-uri') || attr(item, 'reply-to-uri') || uri;
  return runAction({ progress: 'Ocultando resposta...', done: 'Resposta ocultada com sucesso.', failure: 'Erro ao ocultar resposta' },
    () => PostBuilderService.HideReply(root, uri));
}

// The quote's attributes that describe the quoted post, which a detached
// quote no longer shows.
const QUOTED_POST_DATA = ['quote-uri', 'quote-author-handle', 'quote-text', 'quote-image-alts', 'quote-video-alt',
  'quote-external-title', 'quote-external-desc'];

function showQuoteDetached(item, quotedUri, detached) {
  if (detached) {
    for (const name of QUOTED_POST_DATA) item.removeAttribute(`data-${name}`);
    item.setAttribute('data-detached-quote-uri', quotedUri);
  } else {
    item.removeAttribute('data-detached-quote-uri');
    item.setAttribute('data-quote-uri', quotedUri);
  }
  respeak(item);
}

// Detaches a quote of one of the user's posts from it, after confirmation;
// on a quote already detached, reattaches it. The services refuse a post
// that is not the user's with words of their own.
export async function toggleQuoteDetached(item) {
  const quoting = attr(item, 'uri');
  const detachedUri = attr(item, 'detached-quote-uri');
  if (detachedUri) {
    const done = await runAction({ progress: 'Reanexando citação...', done: 'Citação reanexada.', failure: 'Erro ao reanexar citação' },
      () => PostBuilderService.SetQuoteDetached(detachedUri, quoting, false));
    if (done.ok) showQuoteDetached(latest(item), detachedUri, false);
    return;
  }
  const quoted = attr(item, 'quote-uri');
  if (!quoted) {
    announceAssertive('Este post não cita nenhum post.');
    return;
  }
  if (attr(item, 'quote-author-handle') !== state.loggedInHandle) {
    announceAssertive('Só é possível desanexar citações dos seus próprios posts.');
    return;
  }
  if (!await confirmDialog('Desanexar esta citação do seu post? Quem ler a citação não verá mais o seu post.',
    'Desanexar citação')) return;
  const done = await runAction({ progress: 'Desanexando citação...', done: 'Citação desanexada.', failure: 'Erro ao desanexar citação' },
    () => PostBuilderService.SetQuoteDetached(quoted, quoting, true));
  if (done.ok) showQuoteDetached(latest(item), quoted, true);
}

export async function reportPost(item, successMessage) {
  const uri = attr(item, 'uri');
  const cid = attr(item, 'cid');
  if (!uri || !cid) return;
  const reason = await promptDialog('Motivo da denúncia para a publicação:', '', 'Denunciar Publicação');
  if (!reason) return;
  await runAction({ progress: 'Enviando denúncia...', done: successMessage, failure: 'Erro ao enviar denúncia' },
    () => ModerationService.ReportPost({ uri, cid, reasonType: REPORT_REASON, reason }));
}

// The button and the key speak different texts for the same call.
export async function pinPost(item, { progress, done }) {
  const uri = attr(item, 'uri');
  const cid = attr(item, 'cid');
  if (!uri || !cid) return;
  await runAction({ progress, done, failure: 'Erro ao fixar publicação' }, () => SocialService.PinPost(uri, cid));
}

// Removes an item from the page and from the current list, keeping the
// focus on a neighbour.
function removeItem(item) {
  item = latest(item);
  item.remove();
  const index = shownList().remove(item);
  if (index !== null && index >= 0) focusItem(index);
}

export async function deletePost(item) {
  if (!isOwnItem(item)) {
    announceAssertive('Você só pode excluir suas próprias publicações.');
    return;
  }
  if (!await confirmDialog('Deseja realmente excluir esta publicação?', 'Excluir Publicação')) return;
  const deleted = await runAction(
    { progress: 'Excluindo publicação...', done: 'Publicação excluída com sucesso.', failure: 'Erro ao excluir publicação' },
    () => PostBuilderService.DeletePost(attr(item, 'uri')));
  if (deleted.ok) removeItem(item);
}
