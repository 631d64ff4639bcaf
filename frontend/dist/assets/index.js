// Boots the page: wires every control in order, then restores a remembered
// session. The account's settings are read only once a session is open.
import { initTabs } from './tabs.js';
import { initLogin, restoreOnStartup } from './login.js';
import { initKeyboardShortcuts } from './keyboard.js';
import { initListDialogs } from './list-dialogs.js';
import { initComposer } from './composer.js';
import { initFeedsTab } from './feeds.js';
import { initSearch } from './search.js';
import { initProfileTab } from './profile.js';
import { initEditProfile } from './edit-profile.js';
import { initLinkHandling } from './post-element.js';
import { initNearReader } from './near-reader.js';
import { applyStoredTheme, initSettings, loadPageSettings } from './settings.js';
import './timeline.js';
import './saved.js';
import './notifications.js';
import './lists.js';
import './chat.js';

applyStoredTheme();
loadPageSettings();
initTabs();
initLinkHandling();
initNearReader();
initLogin();
initKeyboardShortcuts();
initListDialogs();
initFeedsTab();
initSearch();
initComposer();
initEditProfile();
initProfileTab();
initSettings();
restoreOnStartup();
