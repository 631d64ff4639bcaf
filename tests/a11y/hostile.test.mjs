// What a screen-reader user hears of hostile content from strangers
// (tests/net/lib/hostile_seed.mjs), signed in as the seeded victim: a
// timeline post, a notification and chat messages whose texts hold markup
// and line breaks are spoken as the text they are, each in one utterance.
// Run through tests/a11y/run; needs the local network with the hostile seed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

const focusedLabel = (app) => app.execute("return document.activeElement.getAttribute('aria-label')");

async function signInAsVictim(app) {
  const { victim } = network.hostile.accounts;
  reader.speech.redact(victim.password);
  await reader.speech.waitForSpeech('Pronto para login.', { after: 0, timeout: 15000 });
  await fillLogin(app, victim.handle, victim.password);
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  await pressKeys('Return');
  await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
}

// Presses J until the focused item's label holds `key`; then checks that
// the label was spoken whole in one utterance (the only one holding `key`).
// Returns the label.
async function heardOnJ(app, key, what) {
  for (let presses = 0; presses < 30; presses += 1) {
    const before = await focusedLabel(app);
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await pressKeys('j');
    await app.waitFor(`document.activeElement.getAttribute('aria-label') !== ${JSON.stringify(before)}`,
      { what: `J to move on from ${what}` });
    const label = await focusedLabel(app);
    if (!label?.includes(key)) continue;
    await reader.speech.waitForSpeech(label, { after: mark, timeout: 15000 });
    await reader.speech.waitForQuiet();
    const utterances = reader.speech.linesSince(mark).filter((line) => line.includes(key));
    assert.equal(utterances.length, 1, `${what}: heard ${JSON.stringify(reader.speech.linesSince(mark))}`);
    assert.ok(utterances[0].includes(label), `${what}: the label was cut: ${JSON.stringify(utterances[0])}`);
    return label;
  }
  throw new Error(`J never reached ${what}`);
}

test('a timeline post, a notification and chat messages speak markup as text, line breaks within one utterance', { skip }, async () => {
  assert.ok(network?.hostile, 'the network lacks the hostile seed (node tests/net/lib/hostile_seed.mjs)');
  const session = await startApp({
    accountServer: network.accountServer, env: { LUMO_CHAT_SERVICE_DID: network.chatServiceDid },
  });
  const { app } = session;
  try {
    await signInAsVictim(app);

    // Timeline, newest first: the post of line breaks, then the script and
    // picture markup.
    const controls = await heardOnJ(app, 'Controles: linha 1', 'the post of line breaks');
    assert.match(controls, /Controles: linha 1 linha 2 linha 3 tab sino \[31mvermelho fim fim/);
    const markup = await heardOnJ(app, ': Marcação: <script>', 'the markup post');
    assert.match(markup, /<script>window\.__pwned='script'<\/script> <img src=x onerror=/);

    // Notifications: the mention, whose text holds the markup.
    await reader.speech.waitForQuiet();
    let mark = reader.speech.mark();
    await pressKeys('alt+2');
    await reader.speech.waitForSpeech(/\d+ notificações carregadas\./, { after: mark, timeout: 30000 });
    const mention = await heardOnJ(app, 'mencionou você', 'the mention');
    assert.match(mention, /mencionou você: @victim\.test Marcação: <script>/);

    // Chat: the conversation, then its messages.
    await reader.speech.waitForQuiet();
    mark = reader.speech.mark();
    await pressKeys('alt+4');
    await reader.speech.waitForSpeech(/\d+ chats carregados\./, { after: mark, timeout: 30000 });
    await pressKeys('j');
    await app.waitFor("document.activeElement.classList.contains('chat-convo')");
    await pressKeys('Return');
    await app.waitFor("document.querySelectorAll('#chat-messages > .post-item').length === 3", { timeout: 30000 });
    await app.execute("document.querySelector('#chat-messages > .post-item').focus();");
    const nul = await heardOnJ(app, 'nulo', 'the message of control characters');
    assert.match(nul, /Chat: linha 1 linha 2 linha 3 tab sino \[31mvermelho fim nulo$/);
  } finally {
    await session.stop();
  }
});
