// What a screen-reader user hears of drafts: Esc (through XTest) in a
// composer with text asks "Salvar como rascunho?", Return saves it, and
// Shift+N opens the list of drafts, whose item says the draft's first words.
// Run through tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount, xrpc } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);

const reader = screenReaderForTests({ skip });

test('Esc in a composer with text is heard asking "Salvar como rascunho?"; Return saves, and Shift+N lists the draft', { skip }, async () => {
  assert.ok(network);
  const user = await createAccount(network, 'rascunho');
  reader.speech.redact(user.password);
  const { app, stop } = await startApp({ accountServer: network.accountServer });
  try {
    await app.waitFor("document.getElementById('a11y-announcer').textContent === 'Pronto para login.'", { timeout: 15000 });
    await fillLogin(app, user.handle, user.password);
    await pressKeys('Return');
    await app.waitFor("document.getElementById('a11y-announcer').textContent.startsWith('Feed carregado com ')", { timeout: 30000 });
    await pressKeys('n');
    await app.waitFor("document.getElementById('compose-modal').open && document.activeElement.id === 'post-text'");
    await app.execute(`const text = document.getElementById('post-text');
      text.value = 'Ideia para mais tarde'; text.dispatchEvent(new Event('input', { bubbles: true }));`);
    await reader.speech.waitForQuiet();
    let mark = reader.speech.mark();
    await pressKeys('Escape');
    await reader.speech.waitForSpeech('Rascunho: Salvar como rascunho? Enter salva, Esc volta ao texto, Tab leva a Descartar.',
      { after: mark, timeout: 10000 });
    // Orca 48 moves its caret, and the page's focus with it, from the focused
    // button to the dialog itself; Return answers "Salvar" from either.
    const focus = await app.execute(`const active = document.activeElement;
      return active?.closest('dialog[open]') ? (active.tagName === 'BUTTON' ? active.id : 'the dialog') : active?.id ?? '';`);
    assert.ok(['dialog-save-draft', 'the dialog'].includes(focus), focus);

    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('Return');
    await reader.speech.waitForSpeech('Rascunho salvo.', { after: mark, timeout: 30000 });
    assert.equal(await app.execute("return document.getElementById('compose-modal').open"), false);
    const { drafts } = await xrpc(network.accountServer, 'app.bsky.draft.getDrafts', { token: user.token });
    assert.deepEqual(drafts.map((draft) => draft.draft.posts[0].text), ['Ideia para mais tarde']);

    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('shift+n');
    await reader.speech.waitForSpeech(/Rascunhos: 1 rascunho\./, { after: mark, timeout: 15000 });
    await reader.speech.waitForSpeech(/Ideia para mais tarde, salvo /, { after: mark, timeout: 10000 });
  } finally {
    await stop();
  }
});
