// Name, date and address formats and the spoken summary of a post. Plain
// functions without DOM access, shared by every list of the page.
import { state } from './state.js';
import { notificationKindOf, renderTemplate, templateFor } from './spoken-templates.js';

export function formatDisplayName(name, handle, format = state.nameDisplayFormat) {
  name = name ?? '';
  handle = handle ?? '';
  const atHandle = handle === '' ? '' : (handle.startsWith('@') ? handle : '@' + handle);
  const fallback = name || handle || '';
  if (format === 'handle') return atHandle || fallback;
  if (format === 'nameAndHandle') {
    if (name && handle && name !== handle) return `${name} (${atHandle})`;
    return atHandle || fallback;
  }
  return fallback;
}

const MONTHS = [
  'janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho',
  'julho', 'agosto', 'setembro', 'outubro', 'novembro', 'dezembro',
];

function parseDate(date) {
  if (date instanceof Date) return Number.isNaN(date.getTime()) ? null : date;
  if (typeof date !== 'string' || date === '') return null;
  const parsed = new Date(date);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

const twoDigits = (n) => String(n).padStart(2, '0');

export function formatExactDate(date) {
  const parsed = parseDate(date);
  if (!parsed) return date;
  return `${parsed.getDate()} de ${MONTHS[parsed.getMonth()]} de ${parsed.getFullYear()}`
    + ` às ${twoDigits(parsed.getHours())}:${twoDigits(parsed.getMinutes())}`;
}

const plural = (n, one, many) => (n === 1 ? `há 1 ${one}` : `há ${n} ${many}`);

export function formatRelativeDate(date, now = Date.now()) {
  const parsed = parseDate(date);
  if (!parsed) return date;
  const s = Math.floor((now - parsed.getTime()) / 1000);
  if (s < 10) return 'agora mesmo';
  if (s < 60) return `há ${s} segundos`;
  const m = Math.floor(s / 60);
  if (m < 60) return plural(m, 'minuto', 'minutos');
  const h = Math.floor(m / 60);
  if (h < 24) return plural(h, 'hora', 'horas');
  const d = Math.floor(h / 24);
  if (d < 7) return plural(d, 'dia', 'dias');
  if (d < 30) return plural(Math.floor(d / 7), 'semana', 'semanas');
  if (d < 365) return plural(Math.floor(d / 30), 'mês', 'meses');
  return plural(Math.floor(d / 365), 'ano', 'anos');
}

export function formatPostDate(date, format = state.dateFormat) {
  if (!date) return '';
  return format === 'exact' ? formatExactDate(date) : formatRelativeDate(date);
}

// An address: "http://" or "https://" up to the next white space, trailing
// punctuation included.
const ADDRESS = /https?:\/\/\S+/g;

// Whether `url` is a web address, the only kind the page makes a link of or
// opens (never javascript:, data: and the like).
export const isWebAddress = (url) => /^https?:\/\//i.test(url ?? '');

// Line breaks and every other control character, with the white space around them.
const CONTROLS = /\s*[\p{Cc}\u2028\u2029]+\s*/gu;
// Bidirectional marks, embeddings, overrides and isolates, and the invisible
// zero-width characters. The zero-width joiner and non-joiner stay: scripts
// and emoji sequences need them, and they reorder nothing.
const INVISIBLE_FORMATTING = /[\u061C\u200B\u200E\u200F\u202A-\u202E\u2060\u2066-\u2069\uFEFF]/g;

// Text from the network as one line that a screen reader speaks in order:
// each run of control characters (line breaks included) becomes one space,
// and the formatting characters above are dropped, so that an override
// cannot reorder what follows it.
export function spokenLine(text) {
  return String(text ?? '').replace(INVISIBLE_FORMATTING, '').replace(CONTROLS, ' ');
}

export function findAddresses(text) {
  return (text ?? '').match(ADDRESS) ?? [];
}

// The text cut into plain pieces and addresses, in order.
export function splitAddresses(text) {
  const pieces = [];
  let last = 0;
  for (const match of (text ?? '').matchAll(ADDRESS)) {
    if (match.index > last) pieces.push({ text: text.slice(last, match.index) });
    pieces.push({ text: match[0], url: match[0] });
    last = match.index + match[0].length;
  }
  if (last < (text ?? '').length) pieces.push({ text: text.slice(last) });
  return pieces;
}

const ALT_SEPARATOR = ' | ';
export const joinAlts = (alts) => alts.join(ALT_SEPARATOR);

// What a quote says of the post its author detached from it.
export const DETACHED_QUOTE = 'Citação removida pelo autor do post original.';

// What an account's verification marks say: ", verificado", ", verificador
// confiável", both, or ''.
export function verificationText(verified, trustedVerifier) {
  return (verified ? ', verificado' : '') + (trustedVerifier ? ', verificador confiável' : '');
}

// The kind of template a post item speaks by: a notification's by its
// reason; else a repost, a reply, a post with a quote, or a plain post, in
// that order when it is more than one. `attr` as for spokenSummary.
export function postKind(attr) {
  const reason = attr('notification-reason');
  if (reason !== null && reason !== undefined) return notificationKindOf(reason);
  const isSet = (name) => !!attr(name);
  if (isSet('reposted-by')) return 'repost';
  if (isSet('reply-to')) return 'reply';
  const present = (name) => attr(name) !== null && attr(name) !== undefined;
  if (present('quote-uri') || present('detached-quote-uri')) return 'quote';
  return 'post';
}

// "2 imagens, 1 sem descrição", "1 imagem".
export function picturesText(count, withoutAlt) {
  const pictures = count === 1 ? '1 imagem' : `${count} imagens`;
  return withoutAlt > 0 ? `${pictures}, ${withoutAlt} sem descrição` : pictures;
}

const LANGUAGE_NAMES = new Intl.DisplayNames(['pt-BR'], { type: 'language' });

// A language code's name in Portuguese, in lower case as Portuguese writes
// it (some engines' names begin with a capital); a code that names no
// language as it is.
function languageName(code) {
  try {
    const name = LANGUAGE_NAMES.of(code) ?? code;
    return name.charAt(0).toLocaleLowerCase('pt-BR') + name.slice(1);
  } catch {
    return code;
  }
}

// Language codes ("pt,en", as the network names them) as names ("português,
// inglês").
export const languageNames = (codes) => String(codes ?? '').split(',').filter(Boolean).map(languageName).join(', ');

const METRICS = /^Respostas: (\d+), Reposts: (\d+), Curtidas: (\d+)$/;

// The fields a post item's template is filled from (spoken-templates.js
// names them); each piece as the summary always said it, or ''.
export function postFields(attr) {
  const isSet = (name) => { const v = attr(name); return v !== null && v !== undefined && v !== ''; };
  const isPresent = (name) => attr(name) !== null && attr(name) !== undefined;
  const value = (name) => attr(name) ?? '';
  const fields = {};

  fields.repostado_por = value('reposted-by');
  fields.repostado = isSet('reposted-by') ? `Repostado por ${value('reposted-by')}: ` : '';

  const replyTo = isSet('reply-to') && !value('reply-to').startsWith('did:') ? value('reply-to') : '';
  const root = replyTo && isSet('root-author') && !value('root-author').startsWith('did:') ? value('root-author') : '';
  fields.resposta_a = replyTo;
  fields.thread_de = root;
  if (root) fields.em_resposta = `Em resposta a @${replyTo} na thread de @${root}: `;
  else fields.em_resposta = replyTo ? `Em resposta a @${replyTo}: ` : '';

  const name = isSet('author-name') ? value('author-name') : value('author');
  fields.autor = formatDisplayName(name, value('author-handle'));
  fields.handle = value('author-handle').replace(/^@/, '');
  fields.tempo = isSet('created-at') ? formatPostDate(value('created-at')) : '';
  fields.data = isSet('created-at') ? ', ' + fields.tempo : '';
  fields.verificado = verificationText(value('author-verified') === 'true', value('author-trusted-verifier') === 'true');

  const text = value('text');
  fields.texto = text;

  if (isSet('external-url')) {
    fields.link = ' Thumbnail: ' + value('external-title')
      + (isSet('external-description') ? ' - ' + value('external-description') : '');
  } else {
    const [first] = findAddresses(text);
    fields.link = first && !text.endsWith(first) ? ' URL do link: ' + first : '';
  }

  const imageCount = Number(value('image-count')) || 0;
  const withoutAlt = Number(value('images-without-alt')) || 0;
  fields.num_imagens = imageCount ? String(imageCount) : '';
  fields.imagens_sem_descricao = imageCount ? String(withoutAlt) : '';
  if (imageCount) fields.imagens = ` [${picturesText(imageCount, withoutAlt)}${isSet('alts') ? ': ' + value('alts') : ''}]`;
  else if (isSet('alts')) fields.imagens = ` [Imagens anexadas: ${value('alts')}]`;
  else fields.imagens = value('has-image') === 'true' ? ' [Imagens anexadas]' : '';
  fields.sem_descricao = isPresent('missing-alt') ? ' [Imagens sem descrição]' : '';

  fields.legendas = languageNames(value('video-captions'));
  fields.video = value('has-video') === 'true'
    ? ' [Vídeo anexado: '
      + (isSet('video-alt') ? 'Descrição do vídeo: ' + value('video-alt') : 'Sem descrição alternativa')
      + (fields.legendas ? `; legendas em ${fields.legendas}` : '') + ']'
    : '';

  fields.citado = isSet('quote-author-handle') ? formatDisplayName('', value('quote-author-handle')) : '';
  fields.texto_citado = value('quote-text');
  fields.citacao = '';
  if (isSet('quote-text') || isSet('quote-image-alts') || isSet('quote-external-title')
      || isPresent('quote-video-alt')) {
    let quote = ' Citando ';
    if (fields.citado) quote += fields.citado + ': ';
    quote += value('quote-text');
    if (isSet('quote-image-alts')) quote += ` [Imagens no post citado: ${value('quote-image-alts')}]`;
    if (isPresent('quote-video-alt')) {
      quote += ' [Vídeo no post citado: '
        + (isSet('quote-video-alt') ? 'Descrição: ' + value('quote-video-alt') : 'Sem descrição alternativa')
        + ']';
    }
    if (isSet('quote-external-title')) {
      quote += ' [Link no post citado: ' + value('quote-external-title')
        + (isSet('quote-external-desc') ? ' - ' + value('quote-external-desc') : '') + ']';
    }
    fields.citacao = quote;
  }
  if (isSet('detached-quote-uri')) fields.citacao = ` ${DETACHED_QUOTE}`;

  const [, replies = '', reposts = '', likes = ''] = METRICS.exec(value('metrics')) ?? [];
  fields.respostas = replies;
  fields.reposts = reposts;
  fields.curtidas = likes;
  fields.metricas = isSet('metrics') ? ' : ' + value('metrics') : '';

  // Notification items: what the person did, and the post's own text.
  fields.acao = value('notification-action');
  fields.texto_do_post = value('notification-post-text');
  return fields;
}

// The summary a screen reader speaks for a post item: its kind's template
// filled from its fields, as one spoken line. `attr(name)` gives the value
// of the item's data attribute `data-<name>`, or null when absent.
export function spokenSummary(attr) {
  return spokenLine(renderTemplate(templateFor(postKind(attr)), postFields(attr)));
}
