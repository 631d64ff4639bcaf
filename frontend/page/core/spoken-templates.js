// What each kind of item says: a template, a text with named fields in
// braces ("{autor}: {texto}"), filled from the item's fields. Two sorts of
// fields: values ({autor}, {texto}, {curtidas}) are the bare facts; pieces
// ({imagens}, {citacao}, {link}) carry their own words and punctuation and
// are empty when the item has nothing of the sort, so that the default
// templates are plain runs of pieces and say exactly what the items always
// said. Plain data in, plain data out (no DOM, no storage); the templates
// in use are set with useTemplates.

// Fields of every post item: [name, what it holds].
const POST_FIELDS = [
  ['autor', 'nome do autor, no formato de nome escolhido'],
  ['handle', 'handle do autor, sem @'],
  ['tempo', 'data da postagem, no formato de data escolhido'],
  ['texto', 'texto da postagem'],
  ['repostado_por', 'quem repostou'],
  ['resposta_a', 'handle de quem a postagem responde'],
  ['thread_de', 'handle de quem começou a thread, quando é outra pessoa'],
  ['respostas', 'número de respostas'],
  ['reposts', 'número de reposts'],
  ['curtidas', 'número de curtidas'],
  ['citado', 'handle do autor do post citado'],
  ['texto_citado', 'texto do post citado'],
  ['repostado', 'trecho "Repostado por …: "'],
  ['em_resposta', 'trecho "Em resposta a @…: "'],
  ['data', 'trecho ", " e a data'],
  ['link', 'trecho " Thumbnail: …" ou " URL do link: …"'],
  ['num_imagens', 'número de imagens do post'],
  ['imagens_sem_descricao', 'número de imagens do post sem descrição'],
  ['legendas', 'idiomas das legendas do vídeo'],
  ['imagens', 'trecho " [2 imagens, 1 sem descrição: …]"'],
  ['sem_descricao', 'trecho " [Imagens sem descrição]", quando as imagens do post não têm descrição'],
  ['video', 'trecho " [Vídeo anexado: …]", com os idiomas das legendas quando há'],
  ['citacao', 'trecho " Citando …", ou " Citação removida pelo autor do post original."'],
  ['metricas', 'trecho " : Respostas: …, Reposts: …, Curtidas: …"'],
  ['verificado', 'trecho ", verificado" ou ", verificador confiável" (ou os dois), conforme o autor'],
];

const NOTIFICATION_FIELDS = [
  ...POST_FIELDS.map(([name, help]) => (name === 'texto' ? [name, 'o que a notificação diz depois do nome'] : [name, help])),
  ['acao', 'o que a pessoa fez ("curtiu seu post", "começou a seguir você"…)'],
  ['texto_do_post', 'texto do post de que a notificação trata'],
];

const MESSAGE_FIELDS = [
  ['remetente', 'quem enviou a mensagem'],
  ['tempo', 'data da mensagem, no formato de data escolhido'],
  ['texto', 'texto da mensagem'],
  ['mensagem_respondida', 'texto da mensagem que ela responde'],
  ['respondendo', 'trecho "Respondendo a mensagem: …, "'],
  ['cabecalho', 'trecho "remetente, data: "'],
  ['reacoes', 'as reações da mensagem ("❤️ de Bob, 👍 de Você")'],
  ['com_reacoes', 'trecho ". Reações: …", quando a mensagem tem reações'],
];

const CONVERSATION_FIELDS = [
  ['participantes', 'quem está na conversa'],
  ['ultima_mensagem', 'a última mensagem'],
  ['nao_lidas', 'número de mensagens não lidas'],
  ['situacao', 'trecho ". 3 não lidas" ou ". Silenciada"'],
];

const PROFILE_FIELDS = [
  ['nome', 'nome do perfil, ou o handle quando não há nome'],
  ['handle', 'handle, sem @'],
  ['descricao', 'descrição do perfil'],
  ['verificado', 'trecho ", verificado" ou ", verificador confiável" (ou os dois), conforme a conta'],
];

const POST_DEFAULT = '{repostado}{em_resposta}{autor}{verificado}{data}: {texto}{link}{imagens}{video}{citacao}'
  + '{metricas}';

const postKind = (kind, label) => ({ kind, label, fields: POST_FIELDS, template: POST_DEFAULT });
const notificationKind = (kind, label) => ({ kind, label, fields: NOTIFICATION_FIELDS, template: POST_DEFAULT });

// Every kind, in the settings' order: its key (as stored), its name in the
// settings, its fields and its default template.
export const TEMPLATE_KINDS = [
  postKind('post', 'Post'),
  postKind('reply', 'Resposta'),
  postKind('repost', 'Repost'),
  postKind('quote', 'Post com citação'),
  notificationKind('notificationLike', 'Notificação de curtida'),
  notificationKind('notificationRepost', 'Notificação de repost'),
  notificationKind('notificationFollow', 'Notificação de novo seguidor'),
  notificationKind('notificationReply', 'Notificação de resposta'),
  notificationKind('notificationQuote', 'Notificação de citação'),
  notificationKind('notificationMention', 'Notificação de menção'),
  notificationKind('notificationSubscribedPost', 'Notificação de publicação de conta acompanhada'),
  notificationKind('notificationOther', 'Outras notificações'),
  { kind: 'chatConversation', label: 'Conversa (DMs)', fields: CONVERSATION_FIELDS,
    template: 'Conversa com {participantes}. {ultima_mensagem}{situacao}' },
  { kind: 'chatMessage', label: 'Mensagem (DMs)', fields: MESSAGE_FIELDS, template: '{respondendo}{cabecalho}{texto}{com_reacoes}' },
  { kind: 'profile', label: 'Perfil', fields: PROFILE_FIELDS, template: 'Perfil: {nome}{verificado}. {descricao}' },
];

const BY_KIND = new Map(TEMPLATE_KINDS.map((entry) => [entry.kind, entry]));

export const isTemplateKind = (kind) => BY_KIND.has(kind);
export const defaultTemplate = (kind) => BY_KIND.get(kind)?.template ?? '';
export const fieldNames = (kind) => (BY_KIND.get(kind)?.fields ?? []).map(([name]) => name);
export const kindLabel = (kind) => BY_KIND.get(kind)?.label ?? kind;

// The notification kind of a reason.
const NOTIFICATION_KINDS = {
  like: 'notificationLike', repost: 'notificationRepost', follow: 'notificationFollow',
  reply: 'notificationReply', quote: 'notificationQuote', mention: 'notificationMention',
  'subscribed-post': 'notificationSubscribedPost',
};
export const notificationKindOf = (reason) => NOTIFICATION_KINDS[reason] ?? 'notificationOther';

// A template's fields and literal text in order: [{ text }, { field, at }],
// or { error } naming the first fault. Braces always delimit fields; there
// is no way to write a literal brace.
function parse(template) {
  const parts = [];
  let at = 0;
  while (at < template.length) {
    const open = template.indexOf('{', at);
    const close = template.indexOf('}', at);
    if (close >= 0 && (open < 0 || close < open)) {
      return { error: `Chave fechada sem abertura na posição ${close + 1}.` };
    }
    if (open < 0) {
      parts.push({ text: template.slice(at) });
      break;
    }
    if (open > at) parts.push({ text: template.slice(at, open) });
    const end = template.indexOf('}', open + 1);
    const nextOpen = template.indexOf('{', open + 1);
    if (end < 0 || (nextOpen >= 0 && nextOpen < end)) {
      return { error: `Chave aberta sem fechamento na posição ${open + 1}.` };
    }
    parts.push({ field: template.slice(open + 1, end), at: open + 1 });
    at = end + 1;
  }
  return { parts };
}

// Why a template cannot be used for `kind`, in words for the user; null
// when it can.
export function validateTemplate(kind, template) {
  if (!isTemplateKind(kind)) return `Tipo de item desconhecido: ${kind}.`;
  if (typeof template !== 'string' || template.trim() === '') return 'O modelo está vazio.';
  const { parts, error } = parse(template);
  if (error) return error;
  const known = fieldNames(kind);
  for (const { field, at } of parts) {
    if (field === undefined) continue;
    if (field === '') return `Campo sem nome na posição ${at}.`;
    if (!known.includes(field)) return `Campo desconhecido: {${field}}.`;
  }
  return null;
}

// The template with each field replaced by its value in `fields` (a field
// without a value says nothing). Values are put in as they are: braces in
// them are never read as fields.
export function renderTemplate(template, fields) {
  const { parts, error } = parse(template);
  if (error) return template;
  return parts.map((part) => (part.field === undefined ? part.text : String(fields[part.field] ?? ''))).join('');
}

// The templates kept by the user, as stored: kind → template. What cannot
// be used (an unknown kind, a template that is not valid, a store that is
// not an object or not JSON) is left out, so that its kind speaks its
// default: an older or newer store never silences an item.
export function usableTemplates(stored) {
  let value = stored;
  if (typeof stored === 'string') {
    try {
      value = JSON.parse(stored);
    } catch {
      return {};
    }
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return {};
  return Object.fromEntries(Object.entries(value)
    .filter(([kind, template]) => validateTemplate(kind, template) === null));
}

let current = {};

// The templates in use from now on (kind → template; a kind absent speaks
// its default).
export function useTemplates(templates) {
  current = usableTemplates(templates ?? {});
}

export const templatesInUse = () => ({ ...current });

export const templateFor = (kind) => current[kind] ?? defaultTemplate(kind);

// The kinds of a batch of templates (kind → text) that would be kept: the
// first fault, with its kind, stops the batch; a template equal to its
// kind's default is kept as absent.
export function checkBatch(batch) {
  const kept = {};
  for (const [kind, template] of Object.entries(batch)) {
    const error = validateTemplate(kind, template);
    if (error) return { kind, error };
    if (template !== defaultTemplate(kind)) kept[kind] = template;
  }
  return { kept };
}
