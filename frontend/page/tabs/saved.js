// The saved posts tab: the account's bookmarks, 50 at a time.
import { FeedService } from '../core/api.js';
import { announce, announceEndOfList } from '../core/announce.js';
import { failureText, sayFailure } from '../core/failure.js';
import { createPostElement } from '../posts/post-element.js';
import { el } from '../core/dom.js';
import { lists } from '../core/state.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';
import { setMenu } from '../core/menu.js';

const PAGE_SIZE = 50;
const saved = lists.saved;

const savedEntry = (post) => ({
  key: post.uri,
  build: (index) => createPostElement({ ...post, viewerBookmark: post.viewerBookmark || 'bookmarked' }, index),
});

export async function loadSavedPosts(append = false, keepFocus = false) {
  const container = document.getElementById('saved-posts-list');
  if (!container) return;
  if (append && !saved.cursor) {
    announceEndOfList('Fim dos posts salvos alcançado.');
    return;
  }
  const rememberedKey = !append && keepFocus ? saved.focusedKey() : '';
  let mine = saved.ticket();
  if (!append) {
    mine = saved.restart();
    container.replaceChildren();
    setMenu(container, '', false);
  }
  announce(append ? 'Carregando mais posts salvos...' : 'Carregando posts salvos...');
  try {
    const page = await saved.whileBusy(container, mine, () => FeedService.GetBookmarks(saved.cursor, PAGE_SIZE));
    if (!saved.isLatest(mine)) return;
    const posts = page?.posts ?? [];
    saved.loaded = true;
    if (posts.length === 0) {
      if (append) {
        announceEndOfList('Fim dos posts salvos alcançado.');
      } else {
        // Said once, by the announcement: no alert role on the paragraph.
        container.append(el('p', {}, 'Nenhum post salvo encontrado.'));
        announce('Nenhum post salvo encontrado.');
      }
      return;
    }
    saved.add(container, posts.map(savedEntry));
    setMenu(container, 'Posts salvos', saved.items.length > 0);
    saved.cursor = page.cursor ?? '';
    announce(`${posts.length} posts salvos carregados.`);
    if (append) return;
    saved.focusedIndex = saved.indexToRefocus(rememberedKey);
    if (mayFocus('saved')) focusItem(saved.focusedIndex);
  } catch (error) {
    if (!saved.isLatest(mine)) return;
    container.append(el('p', {}, failureText('Erro ao carregar posts salvos', error)));
    sayFailure('Erro ao carregar posts salvos', error);
  }
}

registerTab('saved', {
  load: () => loadSavedPosts(),
  reload: (keepFocus) => loadSavedPosts(false, keepFocus),
  // The load itself says "Carregando mais posts salvos...".
  loadMore: () => loadSavedPosts(true),
});
