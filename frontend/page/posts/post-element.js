// The post element: one focusable menu item per post, its data attributes,
// its visible markup, its action buttons and its spoken summary.
import { openExternal } from '../core/bridge.js';
import { announce } from '../core/announce.js';
import { el } from '../core/dom.js';
import { allLists, state } from '../core/state.js';
import {
  DETACHED_QUOTE, formatDisplayName, formatPostDate, isWebAddress, joinAlts, splitAddresses, verificationText,
} from '../core/format.js';
import { attachVideo } from './video.js';
import { makeMenuItem } from '../core/menu.js';
import { describePost, mutedWarning } from './summary.js';
import { speakBy } from '../core/spoken.js';
import {
  deletePost, hideReply, isOwnItem, latest, metricsText, muteThread, noteReplacement, pinPost, quote, replyTo,
  reportPost, toggleBookmark, toggleLike, toggleRepost,
} from './post-actions.js';

export {
  formatDisplayName, formatPostDate, formatExactDate, formatRelativeDate,
} from '../core/format.js';
export { buildSpokenSummary } from './summary.js';

// The text as nodes, each address a link that opens in the default browser
// (the page's link handler, below, sends it there).
export function linkifyText(text) {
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
    if (isWebAddress(url)) openExternal(url);
  });
}

const NOTIFICATION_PHRASES = {
  like: 'curtiu seu post',
  reply: 'respondeu seu post',
  quote: 'citou seu post',
  mention: 'mencionou você',
  follow: 'começou a seguir você',
};

function notificationPhrase(reason, repostOfRepost) {
  if (reason === 'repost') return repostOfRepost ? 'repostou sua repostagem' : 'repostou seu post';
  return NOTIFICATION_PHRASES[reason] ?? reason;
}

// Whether a picture of the post has no description. A record without its
// pictures' list (an older caller's) tells only that a post with media but
// no description, link card or video carries pictures that have none.
const picturesWithoutDescription = (post) => (post.images
  ? post.images.some((image) => !image.alt)
  : post.hasMedia === true && (post.imageAlts ?? []).length === 0 && !post.external && !post.video);

// Every picture of the post, then of its quoted post: { thumb, fullsize,
// alt, quoted }, in the order they are shown.
export function postImages(element) {
  const post = builtFrom.get(element)?.post ?? {};
  return [
    ...(post.images ?? []).map((image) => ({ ...image, quoted: false })),
    ...(post.quotePost?.images ?? []).map((image) => ({ ...image, quoted: true })),
  ];
}

// The post's video, then its quoted post's: { alt, quoted }.
export function postVideos(element) {
  const post = builtFrom.get(element)?.post ?? {};
  return [post.video && { alt: post.video.alt ?? '', quoted: false },
    post.quotePost?.video && { alt: post.quotePost.video.alt ?? '', quoted: true }].filter(Boolean);
}

function setData(element, name, value) {
  element.setAttribute(`data-${name}`, value ?? '');
}

function setAttributes(element, post, index, isNotification, reason) {
  const author = post.authorName || post.authorHandle || '';
  setData(element, 'uri', post.uri);
  setData(element, 'cid', post.cid);
  setData(element, 'index', String(index));
  setData(element, 'created-at', post.createdAt);
  setData(element, 'text', post.text);
  setData(element, 'metrics', metricsText(post));
  setData(element, 'author', author);
  setData(element, 'author-name', author);
  setData(element, 'author-handle', post.authorHandle);
  setData(element, 'author-did', post.authorDid);
  if (post.authorVerified) setData(element, 'author-verified', 'true');
  if (post.authorTrustedVerifier) setData(element, 'author-trusted-verifier', 'true');
  setData(element, 'viewer-like', post.viewerLike);
  setData(element, 'viewer-repost', post.viewerRepost);
  setData(element, 'viewer-bookmark', post.viewerBookmark);
  if (isNotification) {
    setData(element, 'notification-reason', reason);
    setData(element, 'notification-action', post.notificationAction);
    setData(element, 'notification-post-text', post.notificationPostText);
  }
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
  const images = post.images ?? [];
  if (images.length > 0) {
    setData(element, 'image-count', String(images.length));
    setData(element, 'images-without-alt', String(images.filter((image) => !image.alt).length));
  }
  if (post.external) {
    setData(element, 'external-url', post.external.uri);
    setData(element, 'external-title', post.external.title || post.external.uri);
    setData(element, 'external-description', post.external.description);
  }
  const quote = post.quotePost;
  if (post.video || quote?.video) setData(element, 'has-video', 'true');
  if (post.video?.alt) setData(element, 'video-alt', post.video.alt);
  if ((post.video?.captionLanguages ?? []).length > 0) {
    setData(element, 'video-captions', post.video.captionLanguages.join(','));
  }
  if (post.quotesDisabled) setData(element, 'quotes-disabled', 'true');
  if (post.detachedQuoteUri) setData(element, 'detached-quote-uri', post.detachedQuoteUri);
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
  // A card whose address is not a web address shows its title without a link.
  const title = external.title || external.uri;
  card.append(el('strong', {}, isWebAddress(external.uri)
    ? el('a', { href: external.uri, target: '_blank', rel: 'noopener noreferrer' }, title)
    : title));
  if (external.description) card.append(el('p', { className: 'small' }, external.description));
  return card;
}

function contentBlock(post) {
  const paragraph = el('p');
  if (post.text) paragraph.append(...linkifyText(post.text));
  else paragraph.textContent = post.hasMedia ? 'Mídia anexada'
    : (post.quotePost || post.detachedQuoteUri ? 'Postagem citada' : 'Conteúdo não disponível');
  const content = el('div', { className: 'post-content' }, paragraph);
  if ((post.imageAlts ?? []).length > 0) {
    content.append(el('div', { className: 'post-alts small' },
      el('strong', {}, 'Descrição das imagens:'), ' ', joinAlts(post.imageAlts)));
  }
  if (post.quotePost) content.append(quoteBlock(post.quotePost));
  if (post.detachedQuoteUri) content.append(el('div', { className: 'quote-context quote-detached' }, DETACHED_QUOTE));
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
  const verification = verificationText(post.authorVerified, post.authorTrustedVerifier);
  if (verification) header.append(el('span', { className: 'post-verification' }, verification));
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

// What each item was built from, so that it can be built again.
const builtFrom = new WeakMap();
// Posts whose muted content the user chose to see.
const revealed = new WeakSet();

// The screen reader keeps the name an item had when it took the focus, and
// WebKit does not tell it when the label of the focused item changes: an
// item whose label changed is built again from its record, at once when it
// does not hold the focus, else as soon as the focus leaves it.
function renewWhenLeft(changed) {
  const element = latest(changed);
  if (!element.contains(document.activeElement)) {
    renew(element);
    return;
  }
  const onLeave = (event) => {
    if (element.contains(event.relatedTarget)) return;
    element.removeEventListener('focusout', onLeave);
    renew(latest(element));
  };
  element.addEventListener('focusout', onLeave);
}

// Replaces the element, in the page and in every list that holds it, with
// one built again from its record; returns the new element.
function renew(element) {
  const from = builtFrom.get(element);
  if (!from || !element.isConnected) return element;
  const index = Number(element.getAttribute('data-index'));
  const fresh = createPostElement(from.post, index, from.isNotification, from.reason, isBare(element));
  for (const cls of ['thread-parent', 'thread-child']) fresh.classList.toggle(cls, element.classList.contains(cls));
  fresh.tabIndex = element.tabIndex;
  element.replaceWith(fresh);
  noteReplacement(element, fresh);
  for (const list of allLists()) list.swap(element, fresh);
  return fresh;
}

// A button's action runs on the item; a toggle that changed the post has
// the item built again.
function actionButton(cls, label, text, action) {
  const node = el('button', { type: 'button', className: cls, 'aria-label': label }, text);
  node.addEventListener('click', async (event) => {
    event.stopPropagation();
    event.preventDefault();
    const element = node.closest('.post-item');
    if (await action(element)) renewWhenLeft(element);
  });
  return node;
}

function actionsRow(element, post) {
  const footer = el('footer', { className: 'post-actions', 'aria-label': 'Ações do post' },
    actionButton('btn-reply', 'Responder a ' + (post.authorHandle ?? ''), 'Responder (R)', replyTo),
    actionButton('btn-repost', post.viewerRepost ? 'Desfazer Repost' : 'Repostar',
      post.viewerRepost ? 'Desfazer Repost (T)' : 'Repost (T)', (item) => toggleRepost(item, post)),
    actionButton('btn-quote', 'Citar', 'Citar (Q)', quote),
    actionButton('btn-like', post.viewerLike ? 'Descurtir' : 'Curtir',
      post.viewerLike ? 'Descurtir (L)' : 'Curtir (L)', (item) => toggleLike(item, post)),
    actionButton('btn-bookmark', post.viewerBookmark ? 'Remover dos Salvos' : 'Salvar Publicação',
      post.viewerBookmark ? 'Salvo (Shift+S)' : 'Salvar (Shift+S)', (item) => toggleBookmark(item, post)),
    actionButton('btn-mute-thread', 'Mutar conversa', 'Mutar Thread (Shift+M)', muteThread),
    actionButton('btn-report-post', 'Denunciar publicação', 'Denunciar (Alt+D)',
      (item) => reportPost(item, 'Denúncia enviada com sucesso.')));
  if (post.isReply) {
    footer.append(actionButton('btn-hide-reply', 'Ocultar resposta', 'Ocultar (Alt+H)', hideReply));
  }
  if (isOwnItem(element)) {
    footer.append(
      actionButton('btn-pin-post', 'Fixar publicação', 'Fixar (Shift+F)',
        (item) => pinPost(item, { progress: 'Fixando publicação...', done: 'Publicação fixada no seu perfil.' })),
      actionButton('btn-delete-post', 'Excluir publicação', 'Excluir (X)', deletePost));
  }
  return footer;
}

// The muted warning stands in for the content until "Mostrar mesmo assim";
// then the item is built again with its content shown and its whole
// summary, and takes the focus that sat on the button that went away.
function mutedBlocks(element, post, content, word) {
  const hidden = el('div', { className: 'muted-content hidden' }, content);
  const show = el('button', { type: 'button', className: 'btn-show-muted' }, 'Mostrar mesmo assim');
  const warning = el('div', { className: 'muted-warning' }, el('p', {}, mutedWarning(word)), show);
  show.addEventListener('click', (event) => {
    event.stopPropagation();
    const hadFocus = document.activeElement === show;
    revealed.add(post);
    const fresh = renew(element);
    announce('Conteúdo exibido.');
    if (hadFocus) fresh.focus();
  });
  return [warning, hidden];
}

// Items far from the reader are kept bare: the item with its data and its
// spoken name, without the markup inside, which costs the page most of an
// item's memory. A bare item keeps the height it had on screen (or a
// typical one), so that nothing moves when it is emptied or filled.
const bareItems = new WeakSet();
const TYPICAL_ITEM_HEIGHT = '10rem';

export const isBare = (element) => bareItems.has(element);

// The markup inside the item, built from its record.
function itemBody(element) {
  const { post, isNotification, reason } = builtFrom.get(element);
  const body = [];
  if (isNotification) {
    body.push(el('div', { className: 'notif-context', 'aria-hidden': 'true' },
      el('strong', {}, 'Nova notificação: '), notificationPhrase(reason, post.repostOfRepost)));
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
  if (element.hasAttribute('data-muted-word')) {
    body.push(...mutedBlocks(element, post, content, element.getAttribute('data-muted-word')));
  } else {
    body.push(content);
  }

  if (!(isNotification && ['like', 'repost', 'follow'].includes(reason))) {
    body.push(metricsBlock(post), actionsRow(element, post));
  }
  return body;
}

// Gives a bare item its markup again (its name and data never left it).
export function fillItem(element) {
  if (!bareItems.delete(element)) return;
  element.style.minHeight = '';
  element.append(...itemBody(element));
  const { post } = builtFrom.get(element);
  const ownVideo = element.querySelector('video.post-video:not(.quoted-post-video)');
  if (ownVideo && post.video?.playlist) attachVideo(ownVideo, post.video.playlist);
  const quotedVideo = element.querySelector('video.quoted-post-video');
  if (quotedVideo && post.quotePost?.video?.playlist) attachVideo(quotedVideo, post.quotePost.video.playlist);
}

// Lets an item's markup go; never while the focus is inside it.
export function emptyItem(element) {
  if (bareItems.has(element) || !builtFrom.has(element) || element.contains(document.activeElement)) return;
  const height = element.isConnected ? element.offsetHeight : 0;
  element.replaceChildren();
  element.style.minHeight = height > 0 ? `${height}px` : TYPICAL_ITEM_HEIGHT;
  bareItems.add(element);
}

// index: the item's position in its list; the first item of a list starts in
// the tab order. A bare item gets its markup when it comes near the reader.
export function createPostElement(post, index, isNotification = false, reason = '', bare = false) {
  post = post ?? {};
  const element = makeMenuItem(el('div', { className: 'post-item' }), index === 0);
  setAttributes(element, post, index, isNotification, reason);
  // A notification's record stands for its post without all of the post's
  // media: only a post item tells.
  if (!isNotification && picturesWithoutDescription(post)) element.setAttribute('data-missing-alt', 'true');
  builtFrom.set(element, { post, isNotification, reason });
  const mutedWord = revealed.has(post) ? null : mutedWordIn(post.text);
  if (mutedWord !== null) element.setAttribute('data-muted-word', mutedWord);

  // Every item starts bare; one wanted whole is filled at once.
  bareItems.add(element);
  if (bare) element.style.minHeight = TYPICAL_ITEM_HEIGHT;
  else fillItem(element);
  return speakBy(element, () => describePost(element));
}
