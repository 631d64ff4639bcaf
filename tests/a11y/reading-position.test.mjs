// A reading position that lasts, as heard: read down to the 7th post with
// J, restart the program, and the timeline opens on that post saying how
// many newer posts are above it; Alt+1 keeps the reader there. Run through
// tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount, writePosts } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

// One data folder for the sign-in and the restart after it.
const configHome = mkdtempSync(path.join(tmpdir(), 'lumo-a11y-reading-'));
after(() => rmSync(configHome, { recursive: true, force: true }));

const focusedIndex = (app) => app.execute("return document.activeElement?.getAttribute('data-index') ?? null");
const focusedLabel = (app) => app.execute("return document.activeElement.getAttribute('aria-label')");
const keptUri = (app) => app.executeAsync(`const done = arguments[arguments.length - 1];
  import('./core/api.js').then(({ ReadingPositionService }) => ReadingPositionService.GetReadingPosition('timeline'))
    .then((kept) => done(kept.postUri), () => done(''));`);

test('read to the 7th post, restart: the timeline opens there and says how many newer posts are above', { skip }, async () => {
  const user = await createAccount(network, 'posicao');
  reader.speech.redact(user.password);
  const written = await writePosts(network, user, 12, (i) => `Postagem ${i + 1} para ler.`, Date.now() - 3600000, 60000);
  await user.waitForTimeline(written.map((post) => post.uri));
  const seventh = written[5].uri;

  const first = await startApp({ accountServer: network.accountServer, env: { XDG_CONFIG_HOME: configHome } });
  try {
    await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
    await fillLogin(first.app, user.handle, user.password);
    await first.app.execute("document.getElementById('remember-me').checked = true;");
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await pressKeys('Return');
    await reader.speech.waitForSpeech('Feed carregado com 12 posts.', { after: mark, timeout: 30000 });
    for (let step = 1; step <= 6; step += 1) {
      await pressKeys('j');
      await first.app.waitFor(`document.activeElement.getAttribute('data-index') === '${step}'`);
    }
    await first.app.waitFor(`(${JSON.stringify(seventh)}) === document.activeElement.getAttribute('data-uri')`);
    for (let tries = 0; (await keptUri(first.app)) !== seventh; tries += 1) {
      assert.ok(tries < 50, 'the 7th post was not kept');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  } finally {
    await first.stop();
  }

  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  const again = await startApp({ accountServer: network.accountServer, env: { XDG_CONFIG_HOME: configHome } });
  try {
    await reader.speech.waitForSpeech('Feed carregado com 12 posts. 6 posts novos acima.', { after: mark, timeout: 30000 });
    assert.equal(await again.app.execute("return document.activeElement.getAttribute('data-uri')"), seventh);
    await reader.speech.waitForSpeech(await focusedLabel(again.app), { after: mark, timeout: 10000 });
    await reader.speech.waitForQuiet();
    await pressKeys('alt+1');
    assert.equal(await focusedIndex(again.app), '6');
  } finally {
    await again.stop();
  }
});
