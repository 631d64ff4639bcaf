// The page's one application state and its element registry.

export const TAB_KEYS = [
  'timeline', 'notifications', 'profile', 'chat', 'feeds', 'saved', 'search', 'settings', 'lists',
];

export const state = {
  isAppReady: false,
  loggedInHandle: '',
  currentHandle: '',
  currentTab: 'timeline',
  savedFeeds: [],
  tabStates: Object.fromEntries(
    TAB_KEYS.map((key) => [key, { posts: [], focusedIndex: -1, loaded: false }])),
};

// Looked up on every read, never cached.
export const elements = {
  get loginSection() { return document.getElementById('login-section'); },
  get appSections() { return document.getElementById('app-sections'); },
  get mainNav() { return document.getElementById('main-nav'); },
  get loginForm() { return document.getElementById('login-form'); },
};
