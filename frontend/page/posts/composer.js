// The composer: a new post, a reply or a quote, optionally followed by
// further posts that form a chain (each replying to the one before), with
// a character counter, a link card per post, up to four images or one
// video on the first post (each with its description), the post's language
// and who may reply. Publishing goes through PostBuilderService.CreatePost
// and QuotePost, one post after the other. What is written may be kept as a
// draft (DraftService), and a draft opened again here.
import { CallError, playSound } from '../core/bridge.js';
import { DraftService, PostBuilderService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { choiceDialog } from '../core/dialogs.js';
import { failureReason, failureText, sayFailure } from '../core/failure.js';
import { elements, shownList, state } from '../core/state.js';
import { focusItem, reloadCurrentTab } from '../core/tabs.js';
import { el } from '../core/dom.js';
import { languageNames } from '../core/format.js';
import {
  captionsRefusal, counterText, counterWarning, firstAddress, imagesChosenText, isPictureData, postRefusal,
  publishedLink, publishingText, quoteRefusal, remainingCharacters, successText, videoRefusal,
} from './compose-rules.js';
import { DRAFT_REASONS, hasDraftContent } from './draft-rules.js';

const TITLE = 'Criar Nova Publicação';
const LINK_PREVIEW_DELAY_MS = 600;
const MAX_IMAGES = 4;
const COUNTER_GREY = '#555';
const COUNTER_RED = '#d32f2f';

// The first post's media and link, and the number given to the last chain
// post added (numbers are never given twice in one composing session).
let selectedImageSources = [];
let selectedVideoSource = '';
// The video's caption files: { source, lang field }.
let selectedCaptions = [];
let threadPostCount = 1;
let mainLinkState = freshLinkState();
// Bumped whenever a choice of images (or of a video) is replaced, so that
// a slower reading of the earlier choice drops its result.
let imageChoice = 0;
let videoChoice = 0;
let returnFocusTo = null;
// The draft the composer holds ('' for none): saving writes over it,
// publishing deletes it.
let openedDraftId = '';
let savingDraft = false;

// fetchedLinkUrl: the address whose card is loaded and will be attached;
// dismissedLinkUrl: the address whose card the user removed; not fetched
// again while it stays. loadingLinkUrl and card are the fetch on its way
// and the loaded card's record.
function freshLinkState() {
  return { fetchedLinkUrl: '', dismissedLinkUrl: '', linkPreviewTimer: null, loadingLinkUrl: '', card: null };
}

function retireLinkState(linkState) {
  clearTimeout(linkState.linkPreviewTimer);
  linkState.linkPreviewTimer = null;
  linkState.loadingLinkUrl = '';
}

// WebKitGTK gives a chosen file no path on disk, so a file's source is its
// content as a data URL, which the publishing services accept as well.
export function readFileSource(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error?.message ?? 'não foi possível ler o arquivo');
    reader.readAsDataURL(file);
  });
}

// --- Counters -------------------------------------------------------------

function showCount(counter, text, postNumber = null) {
  if (!counter) return;
  const remaining = remainingCharacters(text);
  counter.textContent = counterText(remaining);
  const warning = counterWarning(remaining, postNumber);
  counter.style.color = warning ? COUNTER_RED : COUNTER_GREY;
  counter.style.fontWeight = warning ? 'bold' : 'normal';
  if (warning) announceAssertive(warning);
}

export function updateCharCounter(text) {
  showCount(elements.charCounter, text);
}

// --- Link cards -----------------------------------------------------------

// Draws the box from the post's link state: the fetch on its way, the
// loaded card, or nothing.
function renderLinkBox(linkState, box, field) {
  box.replaceChildren();
  if (linkState.loadingLinkUrl) {
    box.append(el('small', {}, 'Carregando cartão do link...'));
    box.classList.remove('hidden');
    return;
  }
  const card = linkState.card;
  if (!linkState.fetchedLinkUrl || !card) {
    box.classList.add('hidden');
    return;
  }
  const remove = el('button', { type: 'button', className: 'btn-remove-link-preview' }, 'Remover pré-visualização');
  remove.addEventListener('click', () => {
    linkState.dismissedLinkUrl = linkState.fetchedLinkUrl;
    linkState.fetchedLinkUrl = '';
    linkState.card = null;
    renderLinkBox(linkState, box, field);
    announce('Pré-visualização do link removida.');
    // The button is gone: back to the post's text.
    field?.focus();
  });
  box.append(remove);
  if (isPictureData(card.thumb)) {
    box.append(el('img', { src: card.thumb, alt: 'Pré-visualização do link', className: 'link-preview-thumb' }));
  }
  box.append(el('strong', { className: 'link-preview-title' }, card.title || linkState.fetchedLinkUrl));
  if (card.description) box.append(el('p', { className: 'small link-preview-description' }, card.description));
  box.classList.remove('hidden');
}

async function fetchLinkCard(linkState, url, box, field) {
  linkState.linkPreviewTimer = null;
  linkState.loadingLinkUrl = url;
  renderLinkBox(linkState, box, field);
  let card = null;
  try {
    card = await PostBuilderService.FetchLinkCard(url);
  } catch {
    card = null;
  }
  // A later input (or a new composing session) has taken this fetch's place.
  if (linkState.loadingLinkUrl !== url) return;
  linkState.loadingLinkUrl = '';
  if (card && (card.title || card.description || card.thumb)) {
    linkState.fetchedLinkUrl = url;
    linkState.card = card;
    renderLinkBox(linkState, box, field);
    announce('Cartão do link carregado: ' + (card.title || url));
    return;
  }
  // No card: an earlier loaded card, if any, stays the one to attach.
  renderLinkBox(linkState, box, field);
}

// Run on every input in a post's text. Each input replaces the post's
// pending fetch; a fetch starts after a pause of 600 ms, for a new address.
export function scheduleLinkPreview(linkState, text, box, field = null) {
  const url = firstAddress(text);
  if (url && url === linkState.loadingLinkUrl) return;
  clearTimeout(linkState.linkPreviewTimer);
  linkState.linkPreviewTimer = null;
  if (linkState.loadingLinkUrl) {
    linkState.loadingLinkUrl = '';
    renderLinkBox(linkState, box, field);
  }
  if (!url) {
    if (!linkState.fetchedLinkUrl) {
      linkState.dismissedLinkUrl = '';
      renderLinkBox(linkState, box, field);
    }
    return;
  }
  if (url === linkState.dismissedLinkUrl || url === linkState.fetchedLinkUrl) return;
  linkState.linkPreviewTimer = setTimeout(() => fetchLinkCard(linkState, url, box, field), LINK_PREVIEW_DELAY_MS);
}

// --- Media ----------------------------------------------------------------

function clearImages() {
  selectedImageSources = [];
  elements.imageAltsContainer?.replaceChildren();
}

function clearCaptions() {
  selectedCaptions = [];
  if (elements.postCaptions) elements.postCaptions.value = '';
  elements.captionsContainer?.replaceChildren();
}

function hideVideo() {
  selectedVideoSource = '';
  clearCaptions();
  elements.videoAltContainer?.classList.add('hidden');
}

function imageAltBlock(number) {
  const id = `alt-text-${number}`;
  return el('div', { className: 'alt-text-block' },
    el('label', { htmlFor: id }, `Texto Alternativo Imagem ${number}:`),
    el('input', { type: 'text', id, className: 'alt-text-input', required: true, 'aria-required': 'true' }));
}

async function onImagesChosen() {
  const input = elements.postImage;
  const choice = ++imageChoice;
  clearImages();
  const files = [...(input?.files ?? [])];
  if (files.length === 0) return;
  if (files.length > MAX_IMAGES) {
    announceAssertive(`Máximo de ${MAX_IMAGES} imagens permitido.`);
    input.value = '';
    return;
  }
  videoChoice += 1;
  elements.postVideo.value = '';
  hideVideo();
  for (const [index, file] of files.entries()) {
    let source;
    try {
      source = await readFileSource(file);
    } catch (error) {
      if (choice !== imageChoice) return;
      clearImages();
      input.value = '';
      sayFailure('Erro ao ler o arquivo', error);
      return;
    }
    if (choice !== imageChoice) return;
    selectedImageSources.push(source);
    elements.imageAltsContainer.append(imageAltBlock(index + 1));
  }
  announce(imagesChosenText(files.length));
  elements.imageAltsContainer.querySelector('.alt-text-input')?.focus();
}

async function onVideoChosen() {
  const input = elements.postVideo;
  const choice = ++videoChoice;
  const file = input?.files?.[0];
  if (!file) {
    hideVideo();
    return;
  }
  const refusal = videoRefusal(file.size);
  if (refusal) {
    input.value = '';
    hideVideo();
    announceAssertive(refusal);
    return;
  }
  imageChoice += 1;
  elements.postImage.value = '';
  clearImages();
  let source;
  try {
    source = await readFileSource(file);
  } catch (error) {
    if (choice !== videoChoice) return;
    input.value = '';
    hideVideo();
    sayFailure('Erro ao ler o arquivo', error);
    return;
  }
  if (choice !== videoChoice) return;
  selectedVideoSource = source;
  elements.videoAltContainer.classList.remove('hidden');
  announce('Vídeo selecionado. Preencha o texto alternativo.');
  elements.videoAlt.focus();
}

const CAPTION_LANGUAGES = [['pt', 'Português'], ['en', 'Inglês'], ['es', 'Espanhol'], ['fr', 'Francês'],
  ['de', 'Alemão'], ['it', 'Italiano'], ['ja', 'Japonês']];

// Selects the language `code` in `select`, adding it under its name when
// the select has no option for it (a language a draft made elsewhere names).
function chooseLanguage(select, code) {
  if (!select) return;
  if (![...select.options].some((option) => option.value === code)) {
    select.append(el('option', { value: code }, languageNames(code)));
  }
  select.value = code;
}

// A caption file's language, the post's language first when it has one.
function captionLanguageField(number, fileName, lang = elements.postLanguage?.value || 'pt') {
  const id = `caption-lang-${number}`;
  const select = el('select', { id, className: 'caption-lang' },
    ...CAPTION_LANGUAGES.map(([code, name]) => el('option', { value: code }, name)));
  chooseLanguage(select, lang);
  return {
    select,
    block: el('div', { className: 'caption-block' },
      el('label', { htmlFor: id }, `Idioma da legenda ${number} (${fileName}):`), select),
  };
}

async function onCaptionsChosen() {
  const files = [...(elements.postCaptions?.files ?? [])];
  const choice = videoChoice;
  selectedCaptions = [];
  elements.captionsContainer.replaceChildren();
  const refusal = captionsRefusal(files.map((file) => file.size));
  if (refusal) {
    clearCaptions();
    announceAssertive(refusal);
    return;
  }
  for (const [index, file] of files.entries()) {
    let source;
    try {
      source = await readFileSource(file);
    } catch (error) {
      if (choice !== videoChoice) return;
      clearCaptions();
      sayFailure('Erro ao ler o arquivo', error);
      return;
    }
    if (choice !== videoChoice) return;
    const { select, block } = captionLanguageField(index + 1, file.name);
    selectedCaptions.push({ source, select });
    elements.captionsContainer.append(block);
  }
  if (files.length > 0) {
    announce(files.length === 1 ? '1 legenda selecionada. Escolha o idioma.'
      : `${files.length} legendas selecionadas. Escolha o idioma de cada uma.`);
    elements.captionsContainer.querySelector('select')?.focus();
  }
}

// --- Chain posts ----------------------------------------------------------

function chainTextAreas() {
  return [...(elements.threadAdditionalPosts?.querySelectorAll('.thread-text-input') ?? [])];
}

// A chain post appended to the dialog; its text area.
function appendThreadPost() {
  threadPostCount += 1;
  const number = threadPostCount;
  const id = `thread-text-${number}`;
  const text = el('textarea', {
    id, className: 'thread-text-input', rows: 4, required: true, 'aria-required': 'true',
  });
  text._linkState = freshLinkState();
  const counter = el('div', { className: 'char-counter' }, counterText(remainingCharacters('')));
  const box = el('div', { className: 'compose-link-preview hidden' });
  const remove = el('button', { type: 'button', className: 'btn-remove-thread-post' }, 'Remover Post');
  const block = el('div', { className: 'thread-post-block' },
    el('label', { htmlFor: id }, `Post ${number}:`), text, counter, box, remove);

  text.addEventListener('input', () => {
    showCount(counter, text.value, number);
    scheduleLinkPreview(text._linkState, text.value, box, text);
  });
  remove.addEventListener('click', () => {
    retireLinkState(text._linkState);
    // The focus goes to the post before, since the button goes away.
    const areas = chainTextAreas();
    const before = areas[areas.indexOf(text) - 1] ?? elements.postText;
    block.remove();
    before?.focus();
  });

  elements.threadAdditionalPosts.append(block);
  return text;
}

function addThreadPost() {
  const text = appendThreadPost();
  text.focus();
  announce(`Post ${threadPostCount} adicionado a thread.`);
}

// --- Opening and closing --------------------------------------------------

function restoreChoice(select, key) {
  const stored = localStorage.getItem(key);
  if (!select || !stored) return;
  if ([...select.options].some((option) => option.value === stored)) select.value = stored;
}

export function openComposer(mode = 'post', target = null) {
  const modal = elements.composeModal;
  // An open composer keeps what the user has written.
  if (!modal || modal.open) return;
  openedDraftId = '';
  state.composeMode = mode;
  state.composeTarget = target ?? null;
  const handle = target?.authorHandle ?? '';
  if (mode === 'reply') elements.composeTitle.textContent = `Respondendo a @${handle}`;
  else if (mode === 'quote') elements.composeTitle.textContent = `Citando publicação de @${handle}`;
  else elements.composeTitle.textContent = TITLE;
  restoreChoice(elements.postLanguage, 'postLanguage');
  restoreChoice(elements.postThreadgate, 'postThreadgate');

  // Nothing to return to when opened during a reload (the list is empty).
  returnFocusTo = document.activeElement === document.body ? null : document.activeElement;
  modal.showModal();
  const text = elements.postText;
  text.value = '';
  text.focus();
  updateCharCounter('');
  elements.postAllowQuotes.checked = true;
  // Said before anything is written: the network would detach such a quote.
  const refused = quoteRefusal(mode, state.composeTarget);
  showProblem(refused);
  if (refused) announceAssertive(refused);

  for (const area of chainTextAreas()) retireLinkState(area._linkState);
  elements.threadAdditionalPosts.replaceChildren();
  imageChoice += 1;
  videoChoice += 1;
  elements.postImage.value = '';
  elements.postVideo.value = '';
  clearImages();
  hideVideo();
  elements.videoAlt.value = '';
  threadPostCount = 1;
  retireLinkState(mainLinkState);
  mainLinkState = freshLinkState();
  const box = elements.composeLinkPreview;
  box.replaceChildren();
  box.classList.add('hidden');
  elements.btnAddThreadPost.disabled = false;
}

export function closeComposer() {
  const modal = elements.composeModal;
  if (modal?.open) modal.close();
}

// --- Drafts ---------------------------------------------------------------

// The composer's content as DraftService.SaveDraft takes it.
function composerContent() {
  const target = state.composeTarget;
  const targetOf = (mode) => (state.composeMode === mode && target ? target : {});
  const altFields = [...elements.imageAltsContainer.querySelectorAll('.alt-text-input')];
  const video = selectedVideoSource;
  return {
    posts: [elements.postText.value, ...chainTextAreas().map((area) => area.value)],
    lang: elements.postLanguage?.value ?? '',
    threadgate: elements.postThreadgate?.value ?? 'everyone',
    allowQuotes: elements.postAllowQuotes?.checked ?? true,
    images: selectedImageSources.map((source, i) => ({ source, alt: altFields[i]?.value ?? '' })),
    videoSource: video,
    videoAlt: video ? elements.videoAlt.value : '',
    captions: video ? selectedCaptions.map(({ source, select }) => ({ lang: select.value, source })) : [],
    quoteUri: targetOf('quote').uri ?? '',
    quoteCid: targetOf('quote').cid ?? '',
    replyUri: targetOf('reply').uri ?? '',
    replyCid: targetOf('reply').cid ?? '',
  };
}

// Keeps what is written as a draft (over the one the composer holds) and
// closes the composer; a failure keeps it open, with everything in it.
async function saveDraft() {
  if (savingDraft) return;
  savingDraft = true;
  showProblem('');
  announce('Salvando rascunho...');
  try {
    openedDraftId = await DraftService.SaveDraft(openedDraftId, composerContent());
  } catch (error) {
    sayFailure('Erro ao salvar o rascunho', error, DRAFT_REASONS);
    showProblem(failureText('Erro ao salvar o rascunho', error, DRAFT_REASONS));
    return;
  } finally {
    savingDraft = false;
  }
  closeComposer();
  announceAssertive('Rascunho salvo.');
}

// Esc or Cancel: with something written, asks whether to keep it as a draft,
// let it go, or go on writing. While a publication is under way the dialog
// closes as it always did.
async function closeAsking() {
  if (elements.btnSubmitPost.disabled || !hasDraftContent(composerContent())) {
    closeComposer();
    return;
  }
  const writingIn = document.activeElement;
  const answer = await choiceDialog('Salvar como rascunho?', 'Rascunho', [
    { id: 'dialog-save-draft', text: 'Salvar', value: 'save' },
    { id: 'dialog-discard-draft', text: 'Descartar', value: 'discard' },
    { id: 'dialog-keep-writing', text: 'Continuar escrevendo', value: null },
  ], 'Enter salva, Esc volta ao texto, Tab leva a Descartar.');
  if (answer === 'save') {
    await saveDraft();
  } else if (answer === 'discard') {
    closeComposer();
  } else if (elements.composeModal.open) {
    (elements.composeModal.contains(writingIn) ? writingIn : elements.postText).focus();
  }
}

// Deletes the draft just published; why it could not be ('' when that is
// unknown), or null once it is gone or when there was none.
async function deletePublishedDraft() {
  if (!openedDraftId) return null;
  try {
    await DraftService.DeleteDraft(openedDraftId);
  } catch (error) {
    return failureReason(error, DRAFT_REASONS);
  }
  openedDraftId = '';
  return null;
}

function setText(field, text) {
  field.value = text;
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

// The draft's pictures and video whose content this computer keeps; how
// many of those it names are missing.
function restoreMedia(draft, media) {
  let missing = 0;
  for (const { localRef, alt } of draft.images) {
    const source = media.images.find((each) => each.localRef === localRef)?.source;
    if (!source) {
      missing += 1;
      continue;
    }
    selectedImageSources.push(source);
    const block = imageAltBlock(selectedImageSources.length);
    block.querySelector('.alt-text-input').value = alt;
    elements.imageAltsContainer.append(block);
  }
  if (!draft.videoRef) return missing;
  const video = media.videos.find((each) => each.localRef === draft.videoRef)?.source;
  if (!video) return missing + 1;
  selectedVideoSource = video;
  elements.videoAltContainer.classList.remove('hidden');
  elements.videoAlt.value = draft.videoAlt;
  media.captions.forEach(({ lang, source }, i) => {
    const { select, block } = captionLanguageField(i + 1, 'do rascunho', lang);
    selectedCaptions.push({ source, select });
    elements.captionsContainer.append(block);
  });
  return missing;
}

// Opens the composer on a saved draft (as DraftService.ListDrafts gives it):
// its mode and target (the post it answers or quotes, with its author's
// handle), its texts, its choices, and the media this computer keeps
// (media: as DraftService.GetDraftMedia gives them). How many of the media
// it names are missing here.
export function openDraft(draft, media, target) {
  openComposer(draft.replyUri ? 'reply' : (draft.quoteUri ? 'quote' : 'post'), target);
  openedDraftId = draft.id;
  setText(elements.postText, draft.posts[0] ?? '');
  for (const text of draft.posts.slice(1)) setText(appendThreadPost(), text);
  if (draft.lang) chooseLanguage(elements.postLanguage, draft.lang);
  // The services give one of the select's own choices.
  elements.postThreadgate.value = draft.threadgate || 'everyone';
  elements.postAllowQuotes.checked = draft.allowQuotes !== false;
  const missing = restoreMedia(draft, media);
  elements.postText.focus();
  return missing;
}

// --- Publishing -----------------------------------------------------------

// What stops the post from going, shown in the dialog until the next try.
function showProblem(text) {
  const problem = document.getElementById('compose-problem');
  problem.textContent = text;
  problem.hidden = !text;
}

// A refusal: spoken, shown in the dialog, and the field at fault focused.
function refuse(message, field) {
  announceAssertive(message);
  showProblem(message);
  field?.focus();
}

function setPublishing(busy) {
  elements.btnSubmitPost.disabled = busy;
  elements.btnAddThreadPost.disabled = busy;
}

// A post of the chain as it is published: its text, the link card the user
// was shown (or none, when removed), and its field for refusals.
function postToPublish(field, linkState) {
  const card = linkState.fetchedLinkUrl ? linkState.card : null;
  return { text: field.value, link: publishedLink(field.value, card, linkState.dismissedLinkUrl), field };
}

// Turns quotes off for a post just published; null when that was done,
// else why it was not (the post stays published).
async function quotesLeftOpen(uri) {
  try {
    await PostBuilderService.SetQuotesAllowed(uri, false);
    return null;
  } catch (error) {
    return failureReason(error);
  }
}

async function submit(event) {
  // The web view has already checked the required fields; the form's own
  // submission would close the dialog.
  event.preventDefault();
  if (elements.btnSubmitPost.disabled) return;
  showProblem('');
  const posts = [
    postToPublish(elements.postText, mainLinkState),
    ...chainTextAreas().map((area) => postToPublish(area, area._linkState)),
  ];

  const altTexts = [];
  for (const field of elements.imageAltsContainer.querySelectorAll('.alt-text-input')) {
    const alt = field.value.trim();
    if (!alt) {
      refuse('Texto alternativo ausente. Por favor, descreva todas as imagens antes de postar.', field);
      return;
    }
    altTexts.push(alt);
  }
  const videoSource = selectedVideoSource;
  const videoAlt = videoSource ? elements.videoAlt.value.trim() : '';
  const captions = videoSource ? selectedCaptions.map(({ source, select }) => ({ lang: select.value, source })) : [];
  if (videoSource && !videoAlt) {
    refuse('Texto alternativo do vídeo ausente.', elements.videoAlt);
    return;
  }
  const language = elements.postLanguage?.value ?? '';
  const threadgate = elements.postThreadgate?.value ?? 'everyone';
  const imageSources = [...selectedImageSources];

  const quoteRefused = quoteRefusal(state.composeMode, state.composeTarget);
  if (quoteRefused) {
    refuse(quoteRefused, elements.postText);
    return;
  }
  const allowQuotes = elements.postAllowQuotes?.checked ?? true;
  const refusal = postRefusal(posts.map((post) => post.text),
    { hasMedia: imageSources.length > 0 || videoSource !== '' });
  if (refusal) {
    refuse(refusal.message, posts[refusal.position - 1].field);
    return;
  }

  const total = posts.length;
  const mode = state.composeMode;
  const target = state.composeTarget;
  setPublishing(true);
  announce(publishingText(total));
  let reply = { uri: target?.uri ?? '', cid: target?.cid ?? '' };
  let gateReason = null;
  let quotesReason = null;
  try {
    for (const [index, post] of posts.entries()) {
      const first = index === 0;
      const media = first
        ? { imagePaths: imageSources, altTexts, videoPath: videoSource, videoAlt, captions }
        : { imagePaths: [], altTexts: [], videoPath: '', videoAlt: '', captions: [] };
      const choices = first ? { lang: language, threadgate } : { lang: '', threadgate: 'everyone' };
      const answer = first && mode === 'quote'
        ? await PostBuilderService.QuotePost({
          text: post.text, quotedUri: target?.uri ?? '', quotedCid: target?.cid ?? '', ...media, ...choices,
        })
        : await PostBuilderService.CreatePost({
          text: post.text, replyUri: reply.uri, replyCid: reply.cid, ...media, link: post.link, ...choices,
        });
      reply = { uri: answer?.uri ?? '', cid: answer?.cid ?? '' };
      if (first && answer?.threadgateError) gateReason = failureReason(new CallError(answer.threadgateError));
      if (!allowQuotes && quotesReason === null) quotesReason = await quotesLeftOpen(answer?.uri ?? '');
      if (total > 1) announce(`Enviado ${index + 1} de ${total}...`);
    }
  } catch (error) {
    setPublishing(false);
    sayFailure('Erro ao publicar', error);
    showProblem(failureText('Erro ao publicar', error));
    return;
  }
  const draftReason = await deletePublishedDraft();
  setPublishing(false);
  closeComposer();
  // The outcome first; the reload's own texts are heard after it (the shell
  // speaks polite texts in turn).
  playSound('published');
  announceAssertive(successText(total, gateReason, quotesReason, draftReason));
  reloadCurrentTab();
}

export function submitComposer() {
  elements.composeForm?.requestSubmit();
}

export function initComposer() {
  elements.composeForm?.addEventListener('submit', submit);
  elements.btnCloseModal?.addEventListener('click', closeAsking);
  elements.btnSaveDraft?.addEventListener('click', saveDraft);
  // Esc: the dialog's own closing waits for the answer about the draft.
  elements.composeModal?.addEventListener('cancel', (event) => {
    event.preventDefault();
    closeAsking();
  });
  elements.composeModal?.addEventListener('close', () => {
    // A reload while the dialog was open replaced the post the composer was
    // opened from; the list names the post to focus instead.
    if (returnFocusTo?.isConnected) returnFocusTo.focus?.();
    else focusItem(shownList().focusedIndex);
    returnFocusTo = null;
  });
  elements.postText?.addEventListener('input', () => {
    const text = elements.postText.value;
    updateCharCounter(text);
    scheduleLinkPreview(mainLinkState, text, elements.composeLinkPreview, elements.postText);
  });
  elements.btnAddThreadPost?.addEventListener('click', addThreadPost);
  elements.postImage?.addEventListener('change', onImagesChosen);
  elements.postVideo?.addEventListener('change', onVideoChosen);
  elements.postCaptions?.addEventListener('change', onCaptionsChosen);
  elements.postLanguage?.addEventListener('change',
    () => localStorage.setItem('postLanguage', elements.postLanguage.value));
  elements.postThreadgate?.addEventListener('change',
    () => localStorage.setItem('postThreadgate', elements.postThreadgate.value));
}
