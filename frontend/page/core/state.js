// The page's one application state and its element registry. No DOM access
// happens at import: the registry looks each element up when it is read.
import { byId } from './dom.js';
import { PagedList } from './paged-list.js';
import { onAccountChange } from './account-change.js';

export const TAB_KEYS = [
  'timeline', 'notifications', 'profile', 'chat', 'feeds', 'saved', 'search', 'settings', 'lists',
];

// What belongs to the account the page works for, as a session starts.
const accountState = () => ({
  loggedInHandle: '',
  currentHandle: '',
  composeMode: 'post',
  composeTarget: null,
  activeConvoId: '',
  savedFeeds: [],
  currentFeedUri: '',
  feedsTabMode: 'saved',
  profileTabMode: 'posts',
  mutedWordsCache: [],
  adultContentCache: false,
});

export const state = {
  isAppReady: false,
  currentTab: 'timeline',
  hideReplies: false,
  showOnlyMentions: false,
  dateFormat: 'relative',
  nameDisplayFormat: 'name',
  notificationFormat: 'combined',
  ...accountState(),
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
  get postCaptions() { return byId('post-captions'); },
  get captionsContainer() { return byId('captions-container'); },
  get postLanguage() { return byId('post-language'); },
  get postThreadgate() { return byId('post-threadgate'); },
  get postAllowQuotes() { return byId('post-allow-quotes'); },
  get btnSubmitPost() { return byId('btn-submit-post'); },
  get btnSaveDraft() { return byId('btn-save-draft'); },
  panels: Object.defineProperties({}, Object.fromEntries(TAB_KEYS.map((key) =>
    [key, { enumerable: true, get: () => byId(`panel-${key}`) }]))),
  tabs: Object.defineProperties({}, Object.fromEntries(TAB_KEYS.map((key) =>
    [key, { enumerable: true, get: () => byId(`tab-${key}`) }]))),
};

// Each tab's list, kept while the user is on another tab.
export const lists = Object.fromEntries(TAB_KEYS.map((key) => [key, new PagedList()]));

// The posts dialog's list, while the dialog shows one.
let dialogList = null;

// The list the user moves through: the posts dialog's while it is open,
// else the tab's on show.
export function shownList() {
  return dialogList ?? lists[state.currentTab];
}

export function openDialogList(items) {
  dialogList = new PagedList();
  dialogList.set(items, items.length > 0 ? 0 : -1);
  return dialogList;
}

// Returns whether the dialog had a list.
export function closeDialogList() {
  const had = dialogList !== null;
  dialogList = null;
  return had;
}

// Every list that may hold an item: the tabs' and the dialog's.
export const allLists = () => [...Object.values(lists), dialogList].filter(Boolean);

// Another account: the items of the one left go, its lists load anew when
// shown, and an answer still on its way to a list is dropped.
onAccountChange(() => {
  Object.assign(state, accountState());
  for (const list of Object.values(lists)) {
    for (const item of list.items) item.remove();
    list.restart();
    list.loaded = false;
  }
  dialogList = null;
});
