// The post element: one focusable article per post, its data attributes,
// its visible markup, its action buttons and its spoken summary.
import { call, openExternal } from './bridge.js';
import { announce, announceAssertive } from './announce.js';
import { confirmDialog, promptDialog } from './dialogs.js';
import { state } from './state.js';
import {
  formatDisplayName, formatPostDate, joinAlts, spokenSummary, splitAddresses,
} from './format.js';
import { attachVideo } from './video.js';
import { openComposer } from './composer.js';

export {
  formatDisplayName, formatPostDate, formatExactDate, formatRelativeDate,
} from './format.js';

const REPORT_REASON = 'com.atproto.moderation.defs#reasonOther';

// Small DOM builder: el('p', { className: 'x' }, 'text', child, ...). Text
// always goes in as text, never as markup.
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === 'className') node.className = value;
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key.startsWith('aria-') || key === 'role' || key === 'tabindex') node.setAttribute(key, value);
    else node[key] = value;
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : String(child));
  }
  return node;
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const escapeHtml = (text) => String(text ?? '').replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);

// The text as escaped markup, each address a link that opens in the default
// browser (the page's link handler, below, sends it there).
export function linkifyText(text) {
  if (!text) return '';
  return splitAddresses(text).map((piece) => (piece.url
    ? `<a href="${escapeHtml(piece.url)}" class="post-link" target="_blank" rel="noopener noreferrer">${escapeHtml(piece.text)}</a>`
    : escapeHtml(piece.text))).join('');
}

// The same, built as nodes.
function linkifiedNodes(text) {
  return splitAddresses(text).map((piece) => (piece.url
    ? el('a', { href: piece.url, className: 'post-link', target: '_blank', rel: 'noopener noreferrer' }, piece.text)
    : document.createTextNode(piece.text)));
}

// Every activated web link in the page goes to the default browser; the
// window itself never navigates.
export function initLinkHandling() {
  document.addEventListener('click', (event) => {
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    event.preventDefault();
    const url = link.getAttribute('href');
    if (/^https?:\/\//i.test(url)) openExternal(url);
  });
}

export function buildSpokenSummary(element) {
  return spokenSummary((name) => element.getAttribute(`data-${name}`));
}

export function isOwnPost(post) {
  const me = state.loggedInHandle;
  return me !== '' && [post.authorHandle, post.authorDid, post.authorName].includes(me);
}

const NOTIFICATION_PHRASES = {
  like: 'curtiu seu post',
  reply: 'respondeu seu post',
  quote: 'citou seu post',
  mention: 'mencionou você',
  follow: 'começou a seguir você',
};

function notificationPhrase(reason, text) {
  if (reason === 'repost') return (text ?? '').includes('sua repostagem') ? 'repostou sua repostagem' : 'repostou seu post';
  return NOTIFICATION_PHRASES[reason] ?? reason;
}

function setData(element, name, value) {
  element.setAttribute(`data-${name}`, value ?? '');
}

function setAttributes(element, post, index) {
  const author = post.authorName || post.authorHandle || '';
  setData(element, 'uri', post.uri);
  setData(element, 'cid', post.cid);
  setData(element, 'index', String(index));
  setData(element, 'created-at', post.createdAt);
  setData(element, 'text', post.text);
  setData(element, 'metrics',
    `Respostas: ${post.replyCount ?? 0}, Reposts: ${post.repostCount ?? 0}, Curtidas: ${post.likeCount ?? 0}`);
  setData(element, 'author', author);
  setData(element, 'author-name', author);
  setData(element, 'author-handle', post.authorHandle);
  setData(element, 'author-did', post.authorDid);
  setData(element, 'viewer-like', post.viewerLike);
  setData(element, 'viewer-repost', post.viewerRepost);
  setData(element, 'viewer-bookmark', post.viewerBookmark);
  if (post.isReply && post.replyToAuthor) setData(element, 'reply-to', post.replyToAuthor);
  if (showsRootAuthor(post)) setData(element, 'root-author', post.rootAuthor);
  if (post.isReply) {
    setData(element, 'reply-to-uri', post.replyToUri);
    setData(element, 'root-uri', post.rootUri);
  }
  if (post.repostedBy) setData(element, 'reposted-by', post.repostedBy);
  const alts = post.imageAlts ?? [];
  if (alts.length > 0) {
    setData(element, 'has-image', 'true');
    setData(element, 'alts', joinAlts(alts));
  }
  if (post.external) {
    setData(element, 'external-url', post.external.uri);
    setData(element, 'external-title', post.external.title || post.external.uri);
    setData(element, 'external-description', post.external.description);
  }
  const quote = post.quotePost;
  if (post.video || quote?.video) setData(element, 'has-video', 'true');
  if (post.video?.alt) setData(element, 'video-alt', post.video.alt);
  if (quote) {
    setData(element, 'quote-uri', quote.uri);
    setData(element, 'quote-author-handle', quote.authorHandle);
    setData(element, 'quote-text', quote.text);
    if ((quote.imageAlts ?? []).length > 0) setData(element, 'quote-image-alts', joinAlts(quote.imageAlts));
    if (quote.video) setData(element, 'quote-video-alt', quote.video.alt);
    if (quote.external) {
      setData(element, 'quote-external-title', quote.external.title || quote.external.uri);
      setData(element, 'quote-external-desc', quote.external.description);
    }
  }
}

// The reply context names the root's author only when that adds something.
function showsRootAuthor(post) {
  const root = post.rootAuthor ?? '';
  return post.isReply && !!post.replyToAuthor && !post.replyToAuthor.startsWith('did:')
    && root !== '' && !root.startsWith('did:') && root !== post.replyToAuthor && root !== state.currentHandle;
}

function videoBlock(video, quoted) {
  const player = el('video', {
    className: quoted ? 'post-video quoted-post-video' : 'post-video',
    preload: 'none',
  }, 'Seu navegador não suporta vídeos.');
  if (video.thumbnail) player.poster = video.thumbnail;
  if (video.presentation === 'gif') {
    player.autoplay = true;
    player.loop = true;
    player.muted = true;
    player.playsInline = true;
  } else {
    player.controls = true;
  }
  return el('div', { className: quoted ? 'video-context quoted-video-context' : 'video-context' },
    player,
    el('div', { className: 'post-video-alts small' },
      el('strong', {}, quoted ? 'Vídeo no post citado:' : 'Vídeo anexado:'), ' ',
      video.alt || 'Sem descrição alternativa'));
}

function quoteBlock(quote) {
  const block = el('div', { className: 'quote-context' },
    el('div', { className: 'quote-header' },
      el('strong', {}, quote.authorName || quote.authorHandle || ''), ' ',
      el('span', {}, '@' + (quote.authorHandle ?? ''))),
    el('div', { className: 'post-content' },
      el('p', {}, quote.text || (quote.hasMedia ? 'Mídia anexada' : 'Conteúdo não disponível'))));
  if ((quote.imageAlts ?? []).length > 0) {
    block.append(el('div', { className: 'post-alts small' },
      el('strong', {}, 'Imagens do post citado:'), ' ', joinAlts(quote.imageAlts)));
  }
  if (quote.video) block.append(videoBlock(quote.video, true));
  if (quote.external) {
    block.append(el('div', { className: 'external-card small' },
      el('strong', {}, quote.external.title || quote.external.uri),
      quote.external.description ? el('p', {}, quote.external.description) : null));
  }
  return block;
}

function externalCard(external) {
  const card = el('div', { className: 'external-card' });
  if (external.thumb) card.append(el('img', { src: external.thumb, alt: 'Thumbnail do link', className: 'external-thumb' }));
  card.append(el('strong', {}, el('a', { href: external.uri, target: '_blank', rel: 'noopener noreferrer' },
    external.title || external.uri)));
  if (external.description) card.append(el('p', { className: 'small' }, external.description));
  return card;
}

function contentBlock(post) {
  const paragraph = el('p');
  if (post.text) paragraph.append(...linkifiedNodes(post.text));
  else paragraph.textContent = post.hasMedia ? 'Mídia anexada' : (post.quotePost ? 'Postagem citada' : 'Conteúdo não disponível');
  const content = el('div', { className: 'post-content' }, paragraph);
  if ((post.imageAlts ?? []).length > 0) {
    content.append(el('div', { className: 'post-alts small' },
      el('strong', {}, 'Descrição das imagens:'), ' ', joinAlts(post.imageAlts)));
  }
  if (post.quotePost) content.append(quoteBlock(post.quotePost));
  if (post.video) content.append(videoBlock(post.video, false));
  if (post.external) content.append(externalCard(post.external));
  return content;
}

function headerBlock(post) {
  const shown = formatDisplayName(post.authorName, post.authorHandle);
  const header = el('div', { className: 'post-header' }, el('strong', {}, shown));
  if (state.nameDisplayFormat !== 'handle' && post.authorHandle && post.authorHandle !== shown) {
    header.append(' ', el('span', { className: 'post-handle' }, '@' + post.authorHandle));
  }
  header.append(' ', el('small', { className: 'post-date' }, formatPostDate(post.createdAt)));
  return header;
}

function mutedWordIn(text) {
  if (!text) return null;
  const lower = text.toLowerCase();
  return (state.mutedWordsCache ?? []).find((word) => word && lower.includes(String(word).toLowerCase())) ?? null;
}

function metricsBlock(post) {
  const item = (cls, count, shown, spoken) =>
    el('span', { className: `metric-item ${cls}`, 'aria-label': `${count} ${spoken}` }, `${count} ${shown}`);
  return el('div', { className: 'post-metrics', role: 'group', 'aria-label': 'Métricas do post' },
    item('metric-replies', post.replyCount ?? 0, 'Respostas', 'respostas'),
    item('metric-reposts', post.repostCount ?? 0, 'Reposts', 'reposts'),
    item('metric-likes', post.likeCount ?? 0, 'Curtidas', 'curtidas'));
}

function actionButton(cls, label, text, handler) {
  const node = el('button', { type: 'button', className: cls, 'aria-label': label }, text);
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    event.preventDefault();
    handler(node);
  });
  return node;
}

// Removes an item from the page and the current list, keeping the focus on
// a neighbour.
export function removePostItem(element) {
  const index = state.currentPosts.indexOf(element);
  element.remove();
  if (index < 0) return;
  state.currentPosts.splice(index, 1);
  state.currentPosts.forEach((item, i) => item.setAttribute('data-index', String(i)));
  if (state.focusedPostIndex >= state.currentPosts.length) state.focusedPostIndex = state.currentPosts.length - 1;
  state.currentPosts[state.focusedPostIndex]?.focus();
}

function actionsRow(element, post) {
  const attr = (name) => element.getAttribute(`data-${name}`) ?? '';
  const setMetric = (cls, count, word) => {
    const metric = element.querySelector(`.${cls}`);
    if (metric) metric.textContent = `${count} ${word}`;
  };

  const like = actionButton('btn-like', post.viewerLike ? 'Descurtir' : 'Curtir',
    post.viewerLike ? 'Descurtir (L)' : 'Curtir (L)', async (button) => {
      try {
        if (attr('viewer-like')) {
          await call('PostBuilderService', 'UnlikePost', attr('viewer-like'));
          announceAssertive('Descurtido com sucesso');
          element.setAttribute('data-viewer-like', '');
          button.textContent = 'Curtir (L)';
          post.likeCount = Math.max(0, (post.likeCount ?? 0) - 1);
        } else {
          const likeUri = await call('PostBuilderService', 'LikePost', attr('uri'), attr('cid'));
          announceAssertive('Curtido com sucesso');
          element.setAttribute('data-viewer-like', likeUri ?? '');
          button.textContent = 'Descurtir (L)';
          post.likeCount = (post.likeCount ?? 0) + 1;
        }
        setMetric('metric-likes', post.likeCount, 'Curtidas');
      } catch (error) {
        announceAssertive('Erro: ' + error);
      }
    });

  const repost = actionButton('btn-repost', post.viewerRepost ? 'Desfazer Repost' : 'Repostar',
    post.viewerRepost ? 'Desfazer Repost (T)' : 'Repost (T)', async (button) => {
      try {
        if (attr('viewer-repost')) {
          announce('Desfazendo repost...');
          await call('PostBuilderService', 'DeleteRepost', attr('viewer-repost'));
          announceAssertive('Repost desfeito com sucesso');
          element.setAttribute('data-viewer-repost', '');
          button.textContent = 'Repost (T)';
          post.repostCount = Math.max(0, (post.repostCount ?? 0) - 1);
        } else {
          announce('Repostando...');
          const repostUri = await call('PostBuilderService', 'Repost', attr('uri'), attr('cid'));
          announceAssertive('Repostado com sucesso');
          element.setAttribute('data-viewer-repost', repostUri || 'reposted');
          button.textContent = 'Desfazer Repost (T)';
          post.repostCount = (post.repostCount ?? 0) + 1;
        }
        setMetric('metric-reposts', post.repostCount, 'Reposts');
      } catch (error) {
        announceAssertive('Erro: ' + error);
      }
    });

  const reply = actionButton('btn-reply', 'Responder a ' + (post.authorHandle ?? ''), 'Responder (R)',
    () => openComposer('reply', { uri: attr('uri'), cid: attr('cid'), authorHandle: attr('author-handle') }));
  const quote = actionButton('btn-quote', 'Citar', 'Citar (Q)',
    () => openComposer('quote', { uri: attr('uri'), cid: attr('cid'), authorHandle: attr('author-handle') }));

  const bookmark = actionButton('btn-bookmark', post.viewerBookmark ? 'Remover dos Salvos' : 'Salvar Publicação',
    post.viewerBookmark ? 'Salvo (Shift+S)' : 'Salvar (Shift+S)', async (button) => {
      try {
        if (attr('viewer-bookmark')) {
          announce('Removendo dos salvos...');
          await call('PostBuilderService', 'UnbookmarkPost', attr('viewer-bookmark'), attr('uri'));
          announceAssertive('Post removido dos salvos');
          element.setAttribute('data-viewer-bookmark', '');
          button.textContent = 'Salvar (Shift+S)';
        } else {
          announce('Salvando post...');
          const reference = await call('PostBuilderService', 'BookmarkPost', attr('uri'), attr('cid'));
          announceAssertive('Post salvo com sucesso');
          element.setAttribute('data-viewer-bookmark', reference || 'bookmarked');
          button.textContent = 'Salvo (Shift+S)';
        }
      } catch (error) {
        announceAssertive('Erro ao alterar salvos: ' + error);
      }
    });

  const muteThread = actionButton('btn-mute-thread', 'Mutar conversa', 'Mutar Thread (Shift+M)',
    () => muteThreadOf(element));
  const report = actionButton('btn-report-post', 'Denunciar publicação', 'Denunciar (Alt+D)',
    () => reportPostOf(element, 'Denúncia enviada com sucesso.'));

  const footer = el('footer', { className: 'post-actions', 'aria-label': 'Ações do post' },
    reply, repost, quote, like, bookmark, muteThread, report);

  if (post.isReply) {
    footer.append(actionButton('btn-hide-reply', 'Ocultar resposta', 'Ocultar (Alt+H)', () => hideReplyOf(element)));
  }
  if (isOwnPost(post)) {
    footer.append(actionButton('btn-pin-post', 'Fixar publicação', 'Fixar (Shift+F)', async () => {
      if (!attr('uri') || !attr('cid')) return;
      announce('Fixando publicação...');
      try {
        await call('SocialService', 'PinPost', attr('uri'), attr('cid'));
        announceAssertive('Publicação fixada no seu perfil.');
      } catch (error) {
        announceAssertive('Erro ao fixar publicação: ' + error);
      }
    }));
    footer.append(actionButton('btn-delete-post', 'Excluir publicação', 'Excluir (X)', async () => {
      if (!await confirmDialog('Deseja realmente excluir esta publicação?', 'Excluir Publicação')) return;
      announce('Excluindo publicação...');
      try {
        await call('PostBuilderService', 'DeletePost', attr('uri'));
        announceAssertive('Publicação excluída com sucesso.');
        removePostItem(element);
      } catch (error) {
        announceAssertive('Erro ao excluir publicação: ' + error);
      }
    }));
  }
  return footer;
}

// Shared with the key handler (Shift+M, Alt+H, Alt+D).
export async function muteThreadOf(element) {
  announce('Mutando thread...');
  try {
    await call('ModerationService', 'MuteThread', element.getAttribute('data-uri') ?? '');
    announceAssertive('Thread mutada com sucesso.');
  } catch (error) {
    announceAssertive('Erro ao mutar thread: ' + error);
  }
}

export async function hideReplyOf(element) {
  const uri = element.getAttribute('data-uri') ?? '';
  const root = element.getAttribute('data-root-uri') || element.getAttribute('data-reply-to-uri') || uri;
  announce('Ocultando resposta...');
  try {
    await call('PostBuilderService', 'HideReply', root, uri);
    announceAssertive('Resposta ocultada com sucesso.');
  } catch (error) {
    announceAssertive('Erro ao ocultar resposta: ' + error);
  }
}

export async function reportPostOf(element, successMessage) {
  const uri = element.getAttribute('data-uri');
  const cid = element.getAttribute('data-cid');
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

export function createPostElement(post, index, isNotification = false, reason = '') {
  post = post ?? {};
  const element = el('article', { role: 'article', tabindex: '0', className: 'post-item' });
  setAttributes(element, post, index);

  const body = [];
  if (isNotification) {
    body.push(el('div', { className: 'notif-context', 'aria-hidden': 'true' },
      el('strong', {}, 'Nova notificação: '), notificationPhrase(reason, post.text)));
  }
  if (post.repostedBy) {
    body.push(el('div', { className: 'repost-context' }, el('small', {}, 'Repostado por ' + post.repostedBy)));
  }
  if (post.isReply && post.replyToAuthor && !post.replyToAuthor.startsWith('did:')) {
    const context = showsRootAuthor(post)
      ? `Em resposta a @${post.replyToAuthor} (thread de @${post.rootAuthor}):`
      : `Em resposta a @${post.replyToAuthor}:`;
    body.push(el('div', { className: 'reply-context' }, el('small', {}, context)));
  }
  body.push(headerBlock(post));

  const content = contentBlock(post);
  const mutedWord = mutedWordIn(post.text);
  if (mutedWord !== null) {
    const hidden = el('div', { className: 'muted-content hidden' }, content);
    const show = el('button', { type: 'button', className: 'btn-show-muted' }, 'Mostrar mesmo assim');
    const warning = el('div', { className: 'muted-warning' },
      el('p', {}, `Post ocultado por conter uma palavra silenciada (${mutedWord}).`), show);
    show.addEventListener('click', (event) => {
      event.stopPropagation();
      hidden.classList.remove('hidden');
      warning.classList.add('hidden');
      announce('Conteúdo exibido.');
    });
    body.push(warning, hidden);
  } else {
    body.push(content);
  }

  if (!(isNotification && ['like', 'repost', 'follow'].includes(reason))) {
    body.push(metricsBlock(post), actionsRow(element, post));
  }
  element.append(...body);

  const ownVideo = element.querySelector('video.post-video:not(.quoted-post-video)');
  if (ownVideo && post.video?.playlist) attachVideo(ownVideo, post.video.playlist);
  const quotedVideo = element.querySelector('video.quoted-post-video');
  if (quotedVideo && post.quotePost?.video?.playlist) attachVideo(quotedVideo, post.quotePost.video.playlist);

  element.addEventListener('focus', () => {
    const position = Number.parseInt(element.getAttribute('data-index') ?? '', 10);
    if (Number.isInteger(position) && position >= 0) state.focusedPostIndex = position;
  });

  element.setAttribute('aria-label', buildSpokenSummary(element));
  return element;
}
