// The switch between two signed-in accounts heard with Orca running, keys
// pressed as a keyboard presses them (XTest): Ctrl+Shift+A opens the account
// menu, Down and Return choose the other account, and its name with its
// unread counts is heard. Run through tests/a11y/run; needs the local
// network.
import { after, test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { networkState, signInHeard, skipWithoutNetwork } from './lib/app.mjs';
import { createAccount } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

let session = null;
after(async () => {
  await session?.stop();
});

test('Ctrl+Shift+A, Down and Return switch accounts, and the new account\'s name and counts are heard', { skip }, async () => {
  const [first, second] = await Promise.all([createAccount(network, 'orcauma'), createAccount(network, 'orcaoutra')]);
  reader.speech.redact(second.password);
  await first.post('Uma postagem para a timeline');
  ({ session } = await signInHeard(reader, first, {
    accountServer: network.accountServer,
    env: network.chatServiceDid ? { LUMO_CHAT_SERVICE_DID: network.chatServiceDid } : {},
  }));
  const app = session.app;

  // The second account is signed in behind the page (as "Adicionar conta"
  // does), the first staying active.
  await app.executeAsync(`const done = arguments[arguments.length - 1];
    import('./core/api.js').then(async ({ AccountsService, AuthService }) => {
      await AuthService.Login(arguments[0], arguments[1], false);
      await AccountsService.SwitchAccount(arguments[2]);
    }).then(() => done(true), (error) => done(String(error)));`, second.handle, second.password, first.did);

  await reader.speech.waitForQuiet();
  await pressKeys('ctrl+shift+a');
  await app.waitFor("document.activeElement.closest('#accounts-list') !== null", { what: 'the account menu, focused' });
  await reader.speech.waitForQuiet();
  const chosen = reader.speech.mark();
  await pressKeys('Down', 'Return');
  await reader.speech.waitForSpeech(`Conta @${second.handle}: 0 notificações não lidas, 0 mensagens não lidas.`,
    { after: chosen, timeout: 20000 });
});
