// The composer's rules as plain functions (no DOM): the character count,
// the address a link card is made for, and the refusals and messages of
// publishing. composer.js applies them to the dialog.

export const MAX_POST_LENGTH = 300;
// At this many characters left, or fewer, the counter warns.
const WARNING_AT = 5;

// Characters left, counted in UTF-16 code units as the network counts
// them: a character outside the Basic Multilingual Plane (most emoji)
// takes two.
export function remainingCharacters(text) {
  return MAX_POST_LENGTH - String(text ?? '').length;
}

export function counterText(remaining) {
  return `${remaining} caracteres restantes`;
}

// The spoken warning for `remaining` characters left, or '' when there is
// none to give. A chain post's warning names its number.
export function counterWarning(remaining, postNumber = null) {
  if (remaining > WARNING_AT) return '';
  const where = postNumber === null ? '' : ` no post ${postNumber}`;
  return `Atenção: restam ${remaining} caracteres${where}`;
}

// The first web address of the text: "http://" or "https://" in any case,
// up to the next white space, trailing punctuation included.
export function firstAddress(text) {
  return /https?:\/\/\S+/i.exec(String(text ?? ''))?.[0] ?? '';
}

// The link card a post is published with, as PostBuilderService.CreatePost
// takes it: the card the user saw, published as shown (nothing fetched
// again); null when the user removed the preview of the text's first
// address; else '' (the text's first link that gives a card, fetched then).
// card: the loaded card or null; dismissedUrl: the removed preview's address.
export function publishedLink(text, card, dismissedUrl) {
  if (card) return { uri: card.uri, title: card.title, description: card.description, thumb: card.thumb };
  if (dismissedUrl && firstAddress(text) === dismissedUrl) return null;
  return '';
}

// A picture the native side brought as a data URL: the only kind the
// composer shows, so that nothing a linked page names is fetched here.
export function isPictureData(source) {
  return /^data:image\/[a-z0-9.+-]+;base64,/i.test(source ?? '');
}

// The most bytes a picture or a video may have (the network takes videos up
// to 100 MB); a larger file is refused before it is read.
export const MAX_MEDIA_BYTES = 100 * 1024 * 1024;

// Why a chosen video cannot go with the post, or '' when it can.
export function videoRefusal(sizeInBytes) {
  return sizeInBytes > MAX_MEDIA_BYTES ? 'O vídeo passa de 100 MiB. Escolha um arquivo menor.' : '';
}

// What the network takes of a video's captions.
export const MAX_CAPTIONS = 20;
export const MAX_CAPTION_BYTES = 20000;

// Why the chosen caption files (their sizes, in order) cannot go with the
// video, or ''.
export function captionsRefusal(sizesInBytes) {
  if (sizesInBytes.length > MAX_CAPTIONS) return `Máximo de ${MAX_CAPTIONS} legendas por vídeo.`;
  const tooLarge = sizesInBytes.findIndex((size) => size > MAX_CAPTION_BYTES);
  return tooLarge >= 0 ? `A legenda ${tooLarge + 1} passa de ${MAX_CAPTION_BYTES} bytes. Escolha um arquivo menor.` : '';
}

// The first post that cannot be published, as { position (from 1), message },
// or null. texts: the posts' texts in order; hasMedia: the first post has
// images or a video, which may then stand without text.
export function postRefusal(texts, { hasMedia = false } = {}) {
  const chain = texts.length > 1;
  for (const [index, text] of texts.entries()) {
    const position = index + 1;
    if (text.trim() === '' && !(index === 0 && hasMedia)) {
      return {
        position,
        message: chain
          ? `O post ${position} da thread está vazio. Por favor, insira um texto.`
          : 'O post está vazio. Por favor, insira um texto.',
      };
    }
    if (text.length > MAX_POST_LENGTH) {
      const where = chain ? `O post ${position} da thread excede` : 'O post excede';
      return {
        position,
        message: `${where} o limite de ${MAX_POST_LENGTH} caracteres (possui ${text.length} caracteres).`,
      };
    }
  }
  return null;
}

export function publishingText(total) {
  return total > 1 ? `Publicando ${total} posts...` : 'Publicando post...';
}

// A reply restriction or a refusal of quotes that could not be written, or
// a published draft that could not be deleted, is said with the outcome: the
// post itself is published. gateReason, quotesReason and draftReason: null
// when nothing went wrong with it, else why ('' when that is unknown).
export function successText(total, gateReason = null, quotesReason = null, draftReason = null) {
  const published = total > 1 ? 'Thread publicada com sucesso.' : 'Publicado com sucesso.';
  const missing = (what, reason) => (reason === null ? '' : ` ${what}${reason ? `: ${reason}` : '.'}`);
  return published + missing('Mas a restrição de respostas não foi aplicada', gateReason)
    + missing('Mas as citações não foram desativadas', quotesReason)
    + missing('O rascunho não foi excluído', draftReason);
}

// Why a quote of the target cannot be published, or '' when it can.
export const QUOTES_REFUSED = 'O autor deste post não permite citações.';
export function quoteRefusal(mode, target) {
  return mode === 'quote' && target?.quotesDisabled ? QUOTES_REFUSED : '';
}

export function imagesChosenText(count) {
  return `${count} imagens selecionadas. Preencha os textos alternativos.`;
}
