// Reactions in the real window against the local network: a message says
// its reactions; W on a message opens the reaction menu, each emoji named
// in Portuguese; a reaction chosen is added, chosen again taken back, Esc
// writes nothing, each confirmed by the network's getMessages; a reaction
// the service refuses (not one emoji) is said in plain Portuguese and
// nothing is written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { until } from './lib/poll.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { assertiveText, inPage, signedInApp } from './lib/session.mjs';

const reactionsOn = async (reader, convoId, messageId) => (await reader.chat('getMessages', { query: { convoId } }))
  .messages.find(({ id }) => id === messageId).reactions?.map(({ value, sender }) => [value, sender.did]) ?? [];
const labelOf = (app, messageId) => app.execute(
  `return document.querySelector('[data-message-id="${messageId}"]')?.getAttribute('aria-label') ?? null`);
const choices = (app) => app.execute(`return [document.getElementById('dialog-title')?.textContent ?? null,
  [...document.querySelectorAll('#dialog-choices [role="menuitem"]')].map((item) => item.getAttribute('aria-label')),
  document.activeElement?.getAttribute('aria-label') ?? null];`);
const menuOpen = (app) => app.waitFor("document.activeElement?.classList.contains('dialog-choice')", { what: 'the reaction menu' });
const focusMessage = (app, messageId) => app.execute(`document.querySelector('[data-message-id="${messageId}"]').focus();`);

test('reactions: said in a message, added and taken back with W, Esc writing nothing, a hostile one refused', async (t) => {
  const network = localNetwork();
  const [user, bob] = await Promise.all([createAccount(network, 'eu'), createAccount(network, 'bob')]);
  await user.follow(bob.did);
  await until(() => xrpc(network.accountServer, 'app.bsky.graph.getRelationships',
    { token: user.token, query: { actor: user.did, others: [bob.did] } }),
  (answer) => !!answer.relationships?.[0]?.following, 'the AppView did not see the follow');
  const { convo } = await user.chat('getConvoForMembers', { query: { members: [bob.did] } });
  await bob.chat('acceptConvo', { body: { convoId: convo.id } });
  const mine = await user.chat('sendMessage', { body: { convoId: convo.id, message: { text: 'bom dia' } } });
  const theirs = await bob.chat('sendMessage', { body: { convoId: convo.id, message: { text: 'oi' } } });
  await bob.chat('addReaction', { body: { convoId: convo.id, messageId: mine.id, value: '❤️' } });
  const { app } = await signedInApp(t, { user });

  await app.press('Alt+4');
  await app.waitFor("document.querySelector('#chat-list-items > .post-item')", { timeout: 20000, what: 'the list' });
  await app.execute("document.querySelector('#chat-list-items > .post-item').focus();");
  await app.press('Enter');
  await app.waitFor("document.querySelectorAll('#chat-messages > .post-item').length === 2");
  // "Você, agora mesmo: bom dia. Reações: …": the date as the window says it.
  assert.match(await labelOf(app, mine.id), new RegExp(`^Você, .+: bom dia\\. Reações: ❤️ de ${bob.handle}$`));
  assert.match(await labelOf(app, theirs.id), new RegExp(`^${bob.handle}, .+: oi$`));

  // W on Bob's message: the menu, Coração first; Down to Joinha, Enter.
  await focusMessage(app, theirs.id);
  await app.press('w');
  await menuOpen(app);
  assert.deepEqual(await choices(app),
    ['Reagir à mensagem', ['Coração', 'Joinha', 'Risada', 'Surpresa', 'Tristeza'], 'Coração']);
  await app.press('Down');
  assert.equal((await choices(app))[2], 'Joinha');
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Você reagiu com Joinha.'`);
  assert.deepEqual(await reactionsOn(bob, convo.id, theirs.id), [['👍', user.did]]);
  await app.waitFor(`document.querySelector('[data-message-id="${theirs.id}"]')?.getAttribute('aria-label')
    .endsWith(': oi. Reações: 👍 de Você')`, { what: 'the reaction said' });
  assert.equal(await app.execute("return document.activeElement?.getAttribute('data-message-id')"), theirs.id,
    'the focus stays on the message');

  // Esc closes the menu and writes nothing.
  await app.press('w');
  await menuOpen(app);
  assert.deepEqual((await choices(app))[1],
    ['Coração', 'Joinha, sua reação: escolher retira', 'Risada', 'Surpresa', 'Tristeza']);
  await app.press('Esc');
  await app.waitFor("!document.querySelector('dialog[open]')");
  assert.deepEqual(await reactionsOn(bob, convo.id, theirs.id), [['👍', user.did]]);

  // Joinha again takes it back.
  await focusMessage(app, theirs.id);
  await app.press('w');
  await menuOpen(app);
  await app.press('Down', 'Enter');
  await app.waitFor(`${assertiveText} === 'Reação Joinha retirada.'`);
  assert.deepEqual(await reactionsOn(bob, convo.id, theirs.id), []);
  await app.waitFor(`document.querySelector('[data-message-id="${theirs.id}"]')?.getAttribute('aria-label')
    .endsWith(': oi')`, { what: 'the reaction gone' });

  // A reaction that is not one emoji, handed to the services as a hostile
  // page would: refused, said in Portuguese, nothing written.
  const said = await inPage(app, `const { failureText } = await import('./core/failure.js');
    try {
      await call('ChatService', 'AddReaction', ...args);
      return 'accepted';
    } catch (error) {
      return failureText('Erro ao reagir', error);
    }`, convo.id, theirs.id, '❤️'.repeat(40));
  assert.equal(said, 'Erro ao reagir: A reação precisa ser um único emoji.');
  assert.deepEqual(await reactionsOn(bob, convo.id, theirs.id), []);
});
