// What a post's buttons and the keys do to a post item: each action lives
// here once. After a toggle the post's record, the item's data, its button,
// its metric and its spoken summary all say the new state; the toggles
// resolve true when they changed something.
import { call } from './bridge.js';
import { announce, announceAssertive } from './announce.js';
import { confirmDialog, promptDialog } from './dialogs.js';
import { openComposer } from './composer.js';
import { state } from './state.js';
import { focusItem } from './tabs.js';
import { refreshSummary } from './summary.js';

const REPORT_REASON = 'com.atproto.moderation.defs#reasonOther';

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

export async function toggleLike(item, post) {
  try {
    if (attr(item, 'viewer-like')) {
      await call('PostBuilderService', 'UnlikePost', attr(item, 'viewer-like'));
      post.viewerLike = '';
      item.setAttribute('data-viewer-like', '');
      setButton(item, 'btn-like', 'Curtir', 'Curtir (L)');
      changeCount(item, post, 'likeCount', -1, 'metric-likes', 'Curtidas', 'curtidas');
      refreshSummary(item);
      announceAssertive('Descurtido com sucesso');
    } else {
      const likeUri = await call('PostBuilderService', 'LikePost', attr(item, 'uri'), attr(item, 'cid'));
      post.viewerLike = likeUri ?? '';
      item.setAttribute('data-viewer-like', post.viewerLike);
      setButton(item, 'btn-like', 'Descurtir', 'Descurtir (L)');
      changeCount(item, post, 'likeCount', 1, 'metric-likes', 'Curtidas', 'curtidas');
      refreshSummary(item);
      announceAssertive('Curtido com sucesso');
    }
    return true;
  } catch (error) {
    announceAssertive('Erro: ' + error);
    return false;
  }
}

export async function toggleRepost(item, post) {
  try {
    if (attr(item, 'viewer-repost')) {
      announce('Desfazendo repost...');
      await call('PostBuilderService', 'DeleteRepost', attr(item, 'viewer-repost'));
      post.viewerRepost = '';
      item.setAttribute('data-viewer-repost', '');
      setButton(item, 'btn-repost', 'Repostar', 'Repost (T)');
      changeCount(item, post, 'repostCount', -1, 'metric-reposts', 'Reposts', 'reposts');
      refreshSummary(item);
      announceAssertive('Repost desfeito com sucesso');
    } else {
      announce('Repostando...');
      const repostUri = await call('PostBuilderService', 'Repost', attr(item, 'uri'), attr(item, 'cid'));
      post.viewerRepost = repostUri || 'reposted';
      item.setAttribute('data-viewer-repost', post.viewerRepost);
      setButton(item, 'btn-repost', 'Desfazer Repost', 'Desfazer Repost (T)');
      changeCount(item, post, 'repostCount', 1, 'metric-reposts', 'Reposts', 'reposts');
      refreshSummary(item);
      announceAssertive('Repostado com sucesso');
    }
    return true;
  } catch (error) {
    announceAssertive('Erro: ' + error);
    return false;
  }
}

export async function toggleBookmark(item, post) {
  try {
    if (attr(item, 'viewer-bookmark')) {
      announce('Removendo dos salvos...');
      await call('PostBuilderService', 'UnbookmarkPost', attr(item, 'viewer-bookmark'), attr(item, 'uri'));
      post.viewerBookmark = '';
      item.setAttribute('data-viewer-bookmark', '');
      setButton(item, 'btn-bookmark', 'Salvar Publicação', 'Salvar (Shift+S)');
      announceAssertive('Post removido dos salvos');
    } else {
      announce('Salvando post...');
      const reference = await call('PostBuilderService', 'BookmarkPost', attr(item, 'uri'), attr(item, 'cid'));
      post.viewerBookmark = reference || 'bookmarked';
      item.setAttribute('data-viewer-bookmark', post.viewerBookmark);
      setButton(item, 'btn-bookmark', 'Remover dos Salvos', 'Salvo (Shift+S)');
      announceAssertive('Post salvo com sucesso');
    }
    return true;
  } catch (error) {
    announceAssertive('Erro ao alterar salvos: ' + error);
    return false;
  }
}

const composeTarget = (item) => ({
  uri: attr(item, 'uri'), cid: attr(item, 'cid'), authorHandle: attr(item, 'author-handle') || attr(item, 'author'),
});
export const replyTo = (item) => openComposer('reply', composeTarget(item));
export const quote = (item) => openComposer('quote', composeTarget(item));

export async function muteThread(item) {
  announce('Mutando thread...');
  try {
    await call('ModerationService', 'MuteThread', attr(item, 'uri'));
    announceAssertive('Thread mutada com sucesso.');
  } catch (error) {
    announceAssertive('Erro ao mutar thread: ' + error);
  }
}

export async function hideReply(item) {
  const uri = attr(item, 'uri');
  const root = attr(item, 'root-uri') || attr(item, 'reply-to-uri') || uri;
  announce('Ocultando resposta...');
  try {
    await call('PostBuilderService', 'HideReply', root, uri);
    announceAssertive('Resposta ocultada com sucesso.');
  } catch (error) {
    announceAssertive('Erro ao ocultar resposta: ' + error);
  }
}

export async function reportPost(item, successMessage) {
  const uri = attr(item, 'uri');
  const cid = attr(item, 'cid');
  if (!uri || !cid) return;
  const reason = await promptDialog('Motivo da denúncia para a publicação:', '', 'Denunciar Publicação');
  if (!reason) return;
  announce('Enviando denúncia...');
  try {
    await call('ModerationService', 'ReportPost', uri, cid, REPORT_REASON, reason);
    announceAssertive(successMessage);
  } catch (error) {
    announceAssertive('Erro ao enviar denúncia: ' + error);
  }
}

// The button and the key speak different texts for the same call.
export async function pinPost(item, { progress, done }) {
  const uri = attr(item, 'uri');
  const cid = attr(item, 'cid');
  if (!uri || !cid) return;
  announce(progress);
  try {
    await call('SocialService', 'PinPost', uri, cid);
    announceAssertive(done);
  } catch (error) {
    announceAssertive('Erro ao fixar publicação: ' + error);
  }
}

// Removes an item from the page and from the current list, keeping the
// focus on a neighbour.
function removeItem(item) {
  item = latest(item);
  const index = state.currentPosts.indexOf(item);
  item.remove();
  if (index < 0) return;
  state.currentPosts.splice(index, 1);
  state.currentPosts.forEach((each, i) => each.setAttribute('data-index', String(i)));
  if (state.focusedPostIndex >= state.currentPosts.length) state.focusedPostIndex = state.currentPosts.length - 1;
  if (state.focusedPostIndex >= 0) focusItem(state.focusedPostIndex);
}

export async function deletePost(item) {
  if (!isOwnItem(item)) {
    announceAssertive('Você só pode excluir suas próprias publicações.');
    return;
  }
  if (!await confirmDialog('Deseja realmente excluir esta publicação?', 'Excluir Publicação')) return;
  announce('Excluindo publicação...');
  try {
    await call('PostBuilderService', 'DeletePost', attr(item, 'uri'));
    announceAssertive('Publicação excluída com sucesso.');
    removeItem(item);
  } catch (error) {
    announceAssertive('Erro ao excluir publicação: ' + error);
  }
}
