// Boots the page: wires the controls, then restores a remembered session.
import { initLogin, restoreOnStartup } from './login.js';

initLogin();
restoreOnStartup();
