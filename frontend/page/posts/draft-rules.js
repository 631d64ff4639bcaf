// The drafts' rules as plain functions (no DOM): what a draft item says in
// the list of drafts, whether the composer holds anything to keep, and the
// words of the drafts' failures.
import { formatExactDate, formatRelativeDate, picturesText, spokenLine } from '../core/format.js';

// How many words of a draft its item says.
const FIRST_WORDS = 8;

// The first words of the draft's first post that has text; '(sem texto)'
// when none has.
export function draftFirstWords(posts) {
  const text = (posts ?? []).map((post) => spokenLine(post).trim()).find((each) => each !== '') ?? '';
  if (text === '') return '(sem texto)';
  const words = text.split(/\s+/);
  return words.length > FIRST_WORDS ? `${words.slice(0, FIRST_WORDS).join(' ')}…` : text;
}

// When the draft was saved, as the dates of the page are said.
export function savedWhen(updatedAt, dateFormat, now = Date.now()) {
  return dateFormat === 'exact' ? `salvo em ${formatExactDate(updatedAt)}` : `salvo ${formatRelativeDate(updatedAt, now)}`;
}

// What a draft's item says: its first words, what it is, what it holds and
// when it was saved. draft: as DraftService.ListDrafts gives it.
export function draftLabel(draft, dateFormat, now = Date.now()) {
  const parts = [draftFirstWords(draft.posts)];
  if (draft.replyUri) parts.push('resposta');
  if (draft.quoteUri) parts.push('citação');
  if (draft.posts.length > 1) parts.push(`${draft.posts.length} posts`);
  if (draft.images.length > 0) parts.push(picturesText(draft.images.length, 0));
  if (draft.videoRef) parts.push('vídeo');
  if (draft.mediaMissing > 0) parts.push(missingMediaText(draft));
  parts.push(savedWhen(draft.updatedAt, dateFormat, now));
  return parts.join(', ');
}

// Why some of a draft's media cannot be opened: they were chosen on another
// computer, or are no longer kept on this one.
export function missingMediaText(draft) {
  if (!draft.savedHere) return 'mídias em outro computador';
  return draft.mediaMissing === 1 ? '1 mídia não encontrada' : `${draft.mediaMissing} mídias não encontradas`;
}

// Whether a composer's content (as DraftService.SaveDraft takes it) holds
// anything worth keeping: a text that is not only spaces, or media.
export function hasDraftContent(content) {
  return content.posts.some((text) => text.trim() !== '') || content.images.length > 0 || content.videoSource !== '';
}

// What the account server may say of drafts, in words for the ear.
export const DRAFT_REASONS = {
  DraftLimitReached: 'Você chegou ao limite de rascunhos do servidor. Exclua algum para salvar outro.',
};

// The text of the list's opening: how many drafts there are and the keys.
export function draftsOpenedText(count) {
  if (count === 0) return 'Rascunhos: nenhum rascunho salvo. Pressione Esc para fechar.';
  const drafts = count === 1 ? '1 rascunho' : `${count} rascunhos`;
  return `Rascunhos: ${drafts}. Use J e K ou setas para navegar, Enter para abrir, X para excluir e Esc para fechar.`;
}

// What is said once a draft is in the composer; `missing`: how many of the
// media it names could not be put back.
export function draftOpenedText(draft, missing) {
  if (missing === 0) return 'Rascunho aberto.';
  if (!draft.savedHere) return 'Rascunho aberto. As mídias deste rascunho ficaram em outro computador.';
  return missing === 1
    ? 'Rascunho aberto. 1 mídia do rascunho não foi encontrada neste computador.'
    : `Rascunho aberto. ${missing} mídias do rascunho não foram encontradas neste computador.`;
}
