// What the keys do to the focused post beyond its buttons (post-actions.js):
// its video, its link, its quoted post and thread, the lists of who liked,
// reposted, quoted or answered it, and copying its address or text.
import { openExternal } from '../core/bridge.js';
import { FeedService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { writeClipboard } from '../core/clipboard.js';
import { runAction } from '../core/failure.js';
import { findAddresses } from '../core/format.js';
import { showPostsListModal } from '../dialogs/list-dialogs.js';
import { postImages, postVideos } from './post-element.js';
import { showThread } from './thread-walk.js';
import { webAppBaseNow } from '../tabs/settings.js';

const attr = (item, name) => item?.getAttribute(`data-${name}`) ?? '';
const handleOf = (item) => attr(item, 'author-handle') || attr(item, 'author');

export function toggleVideo(item) {
  if (attr(item, 'has-video') !== 'true') {
    announce('Este post não possui vídeo.');
    return;
  }
  const videos = [...item.querySelectorAll('video.post-video')];
  if (videos.length === 0) {
    announce('Vídeo não encontrado no post.');
    return;
  }
  if (videos.some((video) => !video.paused && !video.ended)) {
    videos.forEach((video) => video.pause());
    announce('Vídeo pausado.');
    return;
  }
  videos.forEach((video) => video.play()?.catch(() => {}));
  let spoken = 'Reproduzindo vídeo.';
  const own = attr(item, 'video-alt');
  const quotedPresent = item.hasAttribute('data-quote-video-alt');
  if (own) spoken += ` Descrição: ${own}.`;
  if (quotedPresent) spoken += ` Descrição do vídeo citado: ${attr(item, 'quote-video-alt') || 'Sem descrição alternativa'}.`;
  if (!own && !quotedPresent) spoken += ' (Sem descrição alternativa)';
  announce(spoken);
}

// Every description of the post in full, each said on its own: its
// pictures' (then its quoted post's), then its video's.
export function readDescriptions(item) {
  const images = postImages(item);
  const lines = [
    ...images.map((image, index) => `Imagem ${index + 1} de ${images.length}`
      + (image.quoted ? ' do post citado' : '') + `: ${image.alt || 'sem descrição'}.`),
    ...postVideos(item).map((video) => (video.quoted ? 'Vídeo do post citado' : 'Vídeo')
      + `: ${video.alt || 'sem descrição'}.`),
  ];
  if (lines.length === 0) {
    announce('Este post não tem imagens nem vídeo.');
    return;
  }
  lines.forEach((line) => announce(line));
}

export async function listInDialog(item, loading, failure, fetch, show) {
  await runAction({ progress: loading, failure }, async () => show(await fetch(attr(item, 'uri'), attr(item, 'cid'))));
}

export async function copyPostAddress(item) {
  if (!item) {
    announceAssertive('Nenhum post focado para copiar a URL.');
    return;
  }
  const uri = attr(item, 'uri');
  const handle = handleOf(item);
  if (!uri || !handle) return;
  const recordKey = uri.split('/').pop();
  try {
    await writeClipboard(`${webAppBaseNow()}/profile/${handle}/post/${recordKey}`);
    announceAssertive('URL do post copiada.');
  } catch {
    announceAssertive('Erro ao copiar URL do post.');
  }
}

export async function copyPostText(item) {
  const paragraph = item.querySelector('.post-content p');
  try {
    await writeClipboard(paragraph?.textContent || attr(item, 'text') || '');
    announceAssertive('Texto copiado.');
  } catch {
    announceAssertive('Erro ao copiar.');
  }
}

export async function expandThread(item) {
  const uri = attr(item, 'uri');
  if (!uri) {
    announce('Não foi possível identificar o URI do post para expandir o diálogo.');
    return;
  }
  const thread = await runAction({ progress: 'Expandindo árvore de diálogo...', failure: 'Erro ao expandir árvore de diálogo' },
    () => FeedService.GetPostThread(uri, 10));
  if (thread.ok) showThread(thread.value?.posts ?? []);
}

export function openLink(item) {
  const external = attr(item, 'external-url');
  if (external) {
    announce('Abrindo link externo');
    openExternal(external);
    return;
  }
  const [first] = findAddresses(attr(item, 'text'));
  if (first) {
    announce('Abrindo link do texto');
    openExternal(first);
  } else {
    announce('Nenhum link encontrado na postagem.');
  }
}

export async function showQuotedOriginal(item) {
  const quoted = attr(item, 'quote-uri');
  if (!quoted) {
    announce('Este post não possui uma citação (quote).');
    return;
  }
  const original = await runAction({ progress: 'Carregando post original citado...', failure: 'Erro ao carregar post original' },
    () => FeedService.GetPosts([quoted]));
  if (original.ok) showPostsListModal('Post Citado (Original)', original.value?.posts ?? []);
}
