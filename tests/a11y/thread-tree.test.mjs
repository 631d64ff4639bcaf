// The thread dialog walked as a tree with Orca running and keys pressed as a
// keyboard presses them (XTest): Right to the first reply and Left back to
// the parent are each heard with the post's level, once; a branch read with
// O stops at a key, and what was still waiting is never heard. Run through
// tests/a11y/run; needs the local network.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { networkState, signInHeard, skipWithoutNetwork } from './lib/app.mjs';
import { createAccount, xrpc } from '../e2e/lib/accounts.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

let session = null;
after(async () => {
  await session?.stop();
});

const app = () => session.app;
const focusedUri = () => app().execute("return document.activeElement.getAttribute('data-uri')");
const dialogLabel = (uri) => app().execute(`return [...document.querySelectorAll('#posts-list-container > .post-item')]
  .find((item) => item.getAttribute('data-uri') === arguments[0])?.getAttribute('aria-label') ?? null;`, uri);
const occurrences = (text, part) => text.split(part).length - 1;

// A thread of three levels: the owner's post, ana's reply, bia's reply to ana.
async function writeThread() {
  const [owner, ana, bia] = [await createAccount(network, 'arvdono'), await createAccount(network, 'arvana'),
    await createAccount(network, 'arvbia')];
  const root = await owner.post('Raiz da conversa para o leitor de tela.');
  const first = await ana.post('Resposta da Ana, segundo nível.', { reply: { root, parent: root } });
  const deeper = await bia.post('Resposta da Bia, terceiro nível.', { reply: { root, parent: first } });
  const deadline = Date.now() + 20000;
  for (;;) {
    const answer = await xrpc(network.accountServer, 'app.bsky.feed.getPostThread',
      { token: owner.token, query: { uri: root.uri, depth: '10' } }).catch(() => null);
    if (answer?.thread?.replies?.[0]?.replies?.length === 1) break;
    if (Date.now() > deadline) throw new Error('the AppView did not give the whole thread in time');
    await sleep(200);
  }
  await owner.waitForTimeline([root.uri]);
  return { owner, root, first, deeper };
}

async function pressAndHear(keys, expected, timeout = 10000) {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys(...keys);
  await reader.speech.waitForSpeech(expected, { after: mark, timeout });
  return mark;
}

test('Right and Left in the thread dialog are heard with the level once; a key stops a branch being read', { skip }, async () => {
  const { owner, root, first } = await writeThread();
  let signedIn;
  ({ session, signedIn } = await signInHeard(reader, owner, { accountServer: network.accountServer }));
  await app().waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(root.uri)}`);
  await reader.speech.waitForSpeech(await app().execute("return document.activeElement.getAttribute('aria-label')"),
    { after: signedIn, timeout: 10000 });

  // E opens the thread on its first post, which says its level.
  await pressAndHear(['e'], /Modal aberto: Árvore de Diálogo\. 3 publicações exibidas\./, 20000);
  const rootLabel = await dialogLabel(root.uri);
  assert.match(rootLabel, /^Nível 1: /);
  await reader.speech.waitForSpeech(rootLabel, { after: signedIn, timeout: 10000 });

  // Right: ana's reply, "Nível 2, resposta a @owner", heard once.
  const firstLabel = await dialogLabel(first.uri);
  assert.ok(firstLabel.startsWith(`Nível 2, resposta a @${owner.handle}: `), firstLabel);
  const right = await pressAndHear(['Right'], firstLabel);
  assert.equal(await focusedUri(), first.uri);
  await reader.speech.waitForQuiet();
  assert.equal(occurrences(reader.speech.textSince(right), 'Nível 2'), 1, reader.speech.textSince(right));

  // Left: back to the first post, "Nível 1", heard once.
  const left = await pressAndHear(['Left'], rootLabel);
  assert.equal(await focusedUri(), root.uri);
  await reader.speech.waitForQuiet();
  assert.equal(occurrences(reader.speech.textSince(left), 'Nível 1'), 1, reader.speech.textSince(left));

  // O reads the branch from the first post down. Once the first post is
  // being said, Esc stops the reading and closes the dialog: "Modal fechado."
  // waits its turn behind the post being said, and nothing of the branch
  // that was still waiting is heard before it or after it.
  const reading = await pressAndHear(['o'], rootLabel);
  await pressKeys('Escape');
  await reader.speech.waitForSpeech('Modal fechado.', { after: reading, timeout: 30000 });
  await reader.speech.waitForQuiet({ quietFor: 1500 });
  const heard = reader.speech.textSince(reading);
  assert.equal(await app().execute("return document.getElementById('posts-list-modal').open"), false);
  for (const dropped of ['Resposta da Ana, segundo nível.', 'Resposta da Bia, terceiro nível.', 'Fim do ramo.']) {
    assert.ok(!heard.includes(dropped), `heard ${JSON.stringify(dropped)} after the reading was stopped: ${heard}`);
  }
});
