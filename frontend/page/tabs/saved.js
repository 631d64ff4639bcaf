// The saved posts tab: the account's bookmarks, 50 at a time.
import { FeedService } from '../core/api.js';
import { announce } from '../core/announce.js';
import { failureText, sayFailure } from '../core/failure.js';
import { createPostElement } from '../posts/post-element.js';
import { el } from '../core/dom.js';
import { focusedIndexOf, postsOf, setPostsOf, state } from '../core/state.js';
import { focusItem, mayFocus, registerTab } from '../core/tabs.js';
import { setMenu } from '../core/menu.js';

const PAGE_SIZE = 50;
let generation = 0;

export async function loadSavedPosts(append = false, keepFocus = false) {
  const container = document.getElementById('saved-posts-list');
  if (!container) return;
  if (append && !state.savedCursor) {
    announce('Fim dos posts salvos alcançado.');
    return;
  }
  if (!append) {
    generation += 1;
    state.savedCursor = '';
    container.replaceChildren();
    setMenu(container, '', false);
    setPostsOf('saved', [], -1);
  }
  const mine = generation;
  container.setAttribute('aria-busy', 'true');
  announce(append ? 'Carregando mais posts salvos...' : 'Carregando posts salvos...');
  try {
    const page = await FeedService.GetBookmarks(state.savedCursor, PAGE_SIZE);
    if (mine !== generation) return;
    container.setAttribute('aria-busy', 'false');
    const posts = page?.posts ?? [];
    if (posts.length === 0) {
      if (append) {
        announce('Fim dos posts salvos alcançado.');
      } else {
        // Said once, by the announcement: no alert role on the paragraph.
        container.append(el('p', {}, 'Nenhum post salvo encontrado.'));
        announce('Nenhum post salvo encontrado.');
      }
      state.tabStates.saved.loaded = true;
      return;
    }
    const list = postsOf('saved');
    const listed = new Set(list.map((item) => item.getAttribute('data-uri')));
    for (const post of posts) {
      if (!post.viewerBookmark) post.viewerBookmark = 'bookmarked';
      if (listed.has(post.uri)) continue;
      listed.add(post.uri);
      const element = createPostElement(post, list.length);
      container.append(element);
      list.push(element);
    }
    setMenu(container, 'Posts salvos', list.length > 0);
    state.savedCursor = page.cursor ?? '';
    state.tabStates.saved.loaded = true;
    announce(`${posts.length} posts salvos carregados.`);

    let index = focusedIndexOf('saved');
    if (list.length > 0 && (!keepFocus || index === -1)) {
      if (!keepFocus || index < 0) index = 0;
      setPostsOf('saved', list, index);
      if (mayFocus('saved')) focusItem(index);
    }
  } catch (error) {
    if (mine !== generation) return;
    container.setAttribute('aria-busy', 'false');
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
