// The account menu: the accounts signed in with their unread counts, the
// switch between them, signing one more in and signing the active one out;
// and what the page says of the accounts it does not show.
import { AccountsService, AuthService } from '../core/api.js';
import { onEvent } from '../core/bridge.js';
import { announce, announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { confirmDialog } from '../core/dialogs.js';
import { byId, el } from '../core/dom.js';
import { shownList, state } from '../core/state.js';
import { goOnOrLeave, openAccount, showLoginToAdd } from './login.js';
import { accountLabel, otherAccountNewsText, switchedText } from './account-rules.js';

const menuModal = () => byId('accounts-modal');

function menuItem(label, first, act) {
  const item = el('button', { type: 'button', role: 'menuitem', tabindex: first ? '0' : '-1', 'aria-label': label }, label);
  item.addEventListener('click', act);
  return item;
}

async function switchTo(account) {
  if (account.active) {
    menuModal().close();
    announce(`Você já está na conta @${account.handle}.`);
    return;
  }
  try {
    await AccountsService.SwitchAccount(account.did);
  } catch (error) {
    menuModal().close();
    sayFailure(`Erro ao trocar para @${account.handle}`, error);
    return;
  }
  // Said as the load starts: the first post's focus follows it.
  announceAssertive(switchedText(account));
  await openAccount(account.handle);
}

function addAccount() {
  menuModal().close();
  showLoginToAdd();
}

// Opens the menu with the focus on the active account.
export async function openAccountMenu() {
  if (!state.isAppReady) return;
  // What is being written stays the account's: the composer closes first,
  // through its own question.
  if (byId('compose-modal').open) {
    announceAssertive('Feche a janela de publicação antes de trocar de conta.');
    return;
  }
  let accounts;
  try {
    accounts = await AccountsService.ListAccounts();
  } catch (error) {
    sayFailure('Erro ao listar as contas', error);
    return;
  }
  const items = accounts.map((account, index) => {
    const item = menuItem(accountLabel(account), index === 0, () => switchTo(account));
    item.setAttribute('data-did', account.did);
    return item;
  });
  items.push(menuItem('Adicionar conta', false, addAccount));
  items.push(menuItem(`Sair desta conta: @${state.loggedInHandle}`, false, () => {
    menuModal().close();
    signOut();
  }));
  byId('accounts-list').replaceChildren(...items);
  menuModal().showModal();
  const active = items[Math.max(0, accounts.findIndex((account) => account.active))];
  for (const item of items) item.tabIndex = item === active ? 0 : -1;
  active.focus();
}

// "Sair da conta": after a confirmation, the active account's session ends
// here and on the account server; the page goes on with another account
// still signed in, else back to the login form.
export async function signOut() {
  if (!state.isAppReady) return;
  const handle = state.loggedInHandle;
  const confirmed = await confirmDialog(`Sair da conta ${handle}?`, 'Sair da conta');
  if (!confirmed) return;
  announce('Saindo da conta...');
  let serverEnded;
  try {
    serverEnded = await AuthService.Logout();
  } catch (error) {
    sayFailure('Erro ao sair da conta', error);
    return;
  }
  const said = serverEnded ? 'Você saiu da conta.'
    : 'Você saiu da conta neste computador, mas o servidor não confirmou o fim da sessão.';
  await goOnOrLeave((next) => `${said} Agora na conta @${next}.`, said);
}

function onOtherAccountUnread(news) {
  const text = otherAccountNewsText(news ?? {});
  if (text) announce(text);
}

// The account server stopped renewing an account the page does not show.
function onOtherSessionEnded(handle) {
  if (typeof handle === 'string' && handle) {
    announceAssertive(`A sessão de @${handle} expirou. Para usá-la, adicione a conta de novo.`);
  }
}

// Closed without a switch, the focus goes back to the item it came from.
function returnFocus() {
  setTimeout(() => {
    const active = document.activeElement;
    if (document.querySelector('dialog[open]') || (active && active !== document.body)) return;
    shownList().focused?.focus();
  }, 0);
}

export function initAccounts() {
  byId('btn-close-accounts').addEventListener('click', () => menuModal().close());
  menuModal().addEventListener('close', returnFocus);
  byId('btn-sign-out').addEventListener('click', signOut);
  onEvent('account_unread', onOtherAccountUnread);
  onEvent('account_session_ended', onOtherSessionEnded);
}
