// The page's one application state and its element registry. No DOM access
// happens at import: the registry looks each element up when it is read.
import { byId } from './dom.js';

export const TAB_KEYS = [
  'timeline', 'notifications', 'profile', 'chat', 'feeds', 'saved', 'search', 'settings', 'lists',
];

function freshTabStates() {
  return Object.fromEntries(
    TAB_KEYS.map((key) => [key, { posts: [], focusedIndex: -1, loaded: false }]));
}

export const state = {
  isAppReady: false,
  currentPosts: [],
  focusedPostIndex: -1,
  loggedInHandle: '',
  currentHandle: '',
  currentTab: 'timeline',
  composeMode: 'post',
  composeTarget: null,
  timelineCursor: '',
  profileCursor: '',
  notificationsCursor: '',
  savedCursor: '',
  listsCursor: '',
  activeConvoId: '',
  hideReplies: false,
  showOnlyMentions: false,
  savedFeeds: [],
  currentFeedUri: '',
  feedsTabMode: 'saved',
  profileTabMode: 'posts',
  mutedWordsCache: [],
  adultContentCache: false,
  dateFormat: 'relative',
  nameDisplayFormat: 'name',
  notificationFormat: 'combined',
  tabStates: freshTabStates(),
};


// Looked up on every read, never cached.
export const elements = {
  get loginSection() { return byId('login-section'); },
  get appSections() { return byId('app-sections'); },
  get mainNav() { return byId('main-nav'); },
  get loginForm() { return byId('login-form'); },
  get composeModal() { return byId('compose-modal'); },
  get composeForm() { return byId('compose-form'); },
  get btnCloseModal() { return byId('btn-close-modal'); },
  get composeTitle() { return byId('post-form-title'); },
  get postText() { return byId('post-text'); },
  get charCounter() { return byId('char-counter'); },
  get composeLinkPreview() { return byId('compose-link-preview'); },
  get threadAdditionalPosts() { return byId('thread-additional-posts'); },
  get btnAddThreadPost() { return byId('btn-add-thread-post'); },
  get postImage() { return byId('post-image'); },
  get postVideo() { return byId('post-video'); },
  get imageAltsContainer() { return byId('image-alts-container'); },
  get videoAltContainer() { return byId('video-alt-container'); },
  get videoAlt() { return byId('video-alt'); },
  get postLanguage() { return byId('post-language'); },
  get postThreadgate() { return byId('post-threadgate'); },
  get btnSubmitPost() { return byId('btn-submit-post'); },
  panels: Object.defineProperties({}, Object.fromEntries(TAB_KEYS.map((key) =>
    [key, { enumerable: true, get: () => byId(`panel-${key}`) }]))),
  tabs: Object.defineProperties({}, Object.fromEntries(TAB_KEYS.map((key) =>
    [key, { enumerable: true, get: () => byId(`tab-${key}`) }]))),
};

// While the posts dialog shows its own list, the tab's list waits here.
export const postsDialog = { saved: null };

// The list a load for `tab` writes into: the shared current list while that
// tab is on show, the tab's own saved list once the user has left it (or
// while the posts dialog has put its list in front of it).
export function postsOf(tab) {
  if (postsDialog.saved?.tab === tab) return postsDialog.saved.posts;
  return state.currentTab === tab ? state.currentPosts : state.tabStates[tab].posts;
}

export function setPostsOf(tab, posts, focusedIndex) {
  if (postsDialog.saved?.tab === tab) {
    postsDialog.saved.posts = posts;
    if (focusedIndex !== undefined) postsDialog.saved.index = focusedIndex;
  } else if (state.currentTab === tab) {
    state.currentPosts = posts;
    if (focusedIndex !== undefined) state.focusedPostIndex = focusedIndex;
  } else {
    state.tabStates[tab].posts = posts;
    if (focusedIndex !== undefined) state.tabStates[tab].focusedIndex = focusedIndex;
  }
}

export function focusedIndexOf(tab) {
  if (postsDialog.saved?.tab === tab) return postsDialog.saved.index;
  return state.currentTab === tab ? state.focusedPostIndex : state.tabStates[tab].focusedIndex;
}
