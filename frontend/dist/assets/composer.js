// A plain composer: text only, for a new post, a reply or a quote, through
// PostBuilderService.CreatePost or QuotePost with their whole argument
// lists. Images, video and the composer's own choices of language and reply
// gate come with the full composer.
import { call } from './bridge.js';
import { announce, announceAssertive } from './announce.js';
import { elements, state } from './state.js';

const TITLES = {
  post: 'Criar Nova Publicação',
  reply: 'Responder Publicação',
  quote: 'Citar Publicação',
};

let returnFocusTo = null;

export function openComposer(mode = 'post', target = null) {
  const modal = elements.composeModal;
  if (!modal || modal.open) return;
  state.composeMode = mode;
  state.composeTarget = target;
  elements.composeTitle.textContent = TITLES[mode] ?? TITLES.post;
  returnFocusTo = document.activeElement;
  modal.showModal();
  document.getElementById('compose-text')?.focus();
  announce(mode === 'reply' && target?.author
    ? `Respondendo a @${target.author}.`
    : `${elements.composeTitle.textContent}.`);
}

function closeComposer() {
  const modal = elements.composeModal;
  if (modal?.open) modal.close();
}

async function submit(event) {
  event.preventDefault();
  const field = document.getElementById('compose-text');
  const text = field?.value ?? '';
  const target = state.composeTarget;
  announce('Publicando...');
  try {
    const language = localStorage.getItem('postLanguage') ?? '';
    const gate = localStorage.getItem('postThreadgate') ?? '';
    if (state.composeMode === 'quote') {
      await call('PostBuilderService', 'QuotePost', text, target?.uri ?? '', target?.cid ?? '', [], [], '', '', language, gate);
    } else {
      const reply = state.composeMode === 'reply';
      await call('PostBuilderService', 'CreatePost', text, reply ? target?.uri ?? '' : '', reply ? target?.cid ?? '' : '',
        [], [], '', '', '', language, gate);
    }
    announceAssertive('Publicado com sucesso.');
    if (field) field.value = '';
    closeComposer();
  } catch (error) {
    announceAssertive('Erro ao publicar: ' + error);
  }
}

export function initComposer() {
  elements.composeForm?.addEventListener('submit', submit);
  elements.btnCloseModal?.addEventListener('click', closeComposer);
  elements.composeModal?.addEventListener('close', () => {
    returnFocusTo?.focus?.();
    returnFocusTo = null;
  });
}

export function submitComposer() {
  elements.composeForm?.requestSubmit();
}
