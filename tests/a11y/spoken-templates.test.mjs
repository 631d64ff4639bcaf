// What a screen-reader user hears after changing how posts are read
// (Configurações, "Leitura dos itens"), with keys pressed through XTest:
// after a template change, J speaks the post in the new form; after
// "Restaurar padrão", "." and J speak the summaries as they always were. Run through
// tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

const OLDER = 'Postagem mais antiga do leitor.';
const NEWER = 'Postagem mais nova do leitor.';

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Presses `keys` and waits until `expected` is heard after the press.
async function pressAndHear(keys, expected, timeout = 10000) {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys(...keys);
  return reader.speech.waitForSpeech(expected, { after: mark, timeout });
}

// Runs `action` in the page (what WebDriver does goes past the screen
// reader) and waits until `expected` is heard after it.
async function doAndHear(action, expected) {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await action();
  return reader.speech.waitForSpeech(expected, { after: mark, timeout: 10000 });
}

test('after a template change J speaks the new form; after Restaurar padrão, the summary as it always was', { skip }, async () => {
  assert.ok(network);
  // A fresh account that follows nobody: its timeline is its two posts, the newer first.
  const user = await createAccount(network, 'leitura');
  reader.speech.redact(user.password);
  const older = await user.post(OLDER, { createdAt: new Date(Date.now() - 60000).toISOString() });
  const newer = await user.post(NEWER);
  await user.waitForTimeline([older.uri, newer.uri]);

  const { app, stop } = await startApp({ accountServer: network.accountServer });
  try {
    await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
    await fillLogin(app, user.handle, user.password);
    await pressAndHear(['Return'], /Feed carregado com 2 posts\./, 30000);
    await app.waitFor("document.activeElement.getAttribute('data-index') === '0'");
    const first = await app.execute("return document.activeElement.getAttribute('aria-label')");
    await reader.speech.waitForSpeech(first, { timeout: 10000 });

    // The settings, by their key; the post template changed and saved there.
    await pressAndHear(['alt+s'], 'Configurações');
    await doAndHear(() => app.execute(`const input = document.getElementById('template-post');
      input.value = '{autor} escreveu: {texto} Fim.';
      input.dispatchEvent(new Event('input'));
      document.getElementById('btn-save-templates').click();`), 'Modelos de leitura salvos.');

    // Back to the timeline; J reads the next post in the new form.
    await pressAndHear(['alt+1'], 'Timeline');
    await app.waitFor("document.activeElement.getAttribute('data-index') === '0'");
    await pressAndHear(['j'], `${user.handle} escreveu: ${OLDER} Fim.`);

    // Restaurar padrão; back on the timeline, "." and J read the posts as
    // they were always read. (After Alt+1 Orca 43 follows the tab's
    // selection onto the tab, where K is its own key; "." and J reach the
    // page from there.)
    await pressAndHear(['alt+s'], 'Configurações');
    await doAndHear(() => app.execute(
      "document.querySelector('.btn-restore-template[data-kind=\"post\"]').click()"), 'Modelo padrão restaurado: Post.');
    await pressAndHear(['alt+1'], 'Timeline');
    const today = (text) => new RegExp(`${escaped(user.handle)}, (agora mesmo|há \\d+ [a-zç]+): ${escaped(text)} `
      + ': Respostas: 0, Reposts: 0, Curtidas: 0');
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await pressKeys('period');
    await reader.speech.waitForSpeech(today(NEWER), { after: mark, timeout: 10000 });
    await pressAndHear(['j'], today(OLDER));
    assert.ok(!reader.speech.textSince(mark).includes('escreveu:'), reader.speech.textSince(mark));
  } finally {
    await stop();
  }
});
