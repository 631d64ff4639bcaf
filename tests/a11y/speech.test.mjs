// What a screen-reader user hears: Orca runs for real and its speech is
// captured through speech-dispatcher (lib/screen-reader.mjs). Run through
// tests/a11y/run.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { normalizeSpeech, screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, NETWORK_STATE, skipWithoutNetwork, startApp } from './lib/app.mjs';

const READY = 'Pronto para login.';

const reader = screenReaderForTests();

// Starts the app with no remembered session and waits until the screen
// reader has said that the login form is ready.
async function startReadyApp(options) {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  const session = await startApp(options);
  try {
    await reader.speech.waitForSpeech(READY, { after: mark, timeout: 15000 });
  } catch (error) {
    await session.stop();
    throw error;
  }
  return session;
}

test('starting with no remembered session says "Pronto para login."', async () => {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  const { app, stop } = await startApp();
  try {
    await reader.speech.waitForSpeech(READY, { after: mark, timeout: 15000 });
    // Spoken once, through the shell's notification label; the page's live
    // region holds the same text.
    const lines = reader.speech.linesSince(mark).filter((line) => line.includes(READY));
    assert.equal(lines.length, 1, `heard: ${JSON.stringify(reader.speech.linesSince(mark))}`);
    assert.equal(await app.execute("return document.getElementById('a11y-announcer').textContent"), READY);
  } finally {
    await stop();
  }
});

test('each login control, reached with Tab, says its Portuguese name', async () => {
  const { app, stop } = await startReadyApp();
  try {
    // Real key presses, from the start of the page: Orca presents a focus
    // move into a WebKit text field only when it has seen the key that
    // caused it (a WebDriver click or a script's focus() is spoken only
    // sometimes, depending on the order of WebKit's events).
    const controls = [
      ['#identifier', 'Identificador (Handle ou Email):'],
      ['#appPassword', 'Senha de Aplicativo:'],
      ['#remember-me', 'Lembrar meus dados'],
      ['#login-form button[type="submit"]', 'Entrar'],
    ];
    for (const [selector, name] of controls) {
      await reader.speech.waitForQuiet();
      const mark = reader.speech.mark();
      await pressKeys('Tab');
      await app.waitFor(`document.activeElement === document.querySelector(${JSON.stringify(selector)})`, {
        timeout: 5000,
        what: `the Tab key to move the focus to ${JSON.stringify(name)} (does the app window have the X focus?)`,
      });
      await reader.speech.waitForSpeech(name, { after: mark });
    }
  } finally {
    await stop();
  }
});

test('a failed login says "Erro no login: " and the error, and never the password', async () => {
  const password = 'senha-falsa-1234';
  const { app, stop } = await startReadyApp();
  try {
    const start = reader.speech.mark();
    await fillLogin(app, 'alice.test', password);
    await reader.speech.waitForQuiet();
    const mark = reader.speech.mark();
    await app.click(await app.find('#login-form button[type="submit"]'));

    await reader.speech.waitForSpeech(/Erro no login: \S/, { after: mark, timeout: 10000 });
    // What was spoken is the whole of what the page announced: the prefix
    // and, in plain words, why (no account server answers here).
    const announced = await app.execute("return document.getElementById('a11y-assertive').textContent");
    assert.equal(announced, 'Erro no login: Sem conexão com o servidor.');
    const heard = reader.speech.textSince(mark);
    assert.ok(heard.includes(normalizeSpeech(announced)), `announced ${JSON.stringify(announced)}, heard ${JSON.stringify(heard)}`);

    assert.ok(!reader.speech.textSince(start).includes(password), 'the screen reader spoke the typed password');
  } finally {
    await stop();
  }
});

const network = networkState();

test(
  'a successful login against the local network says "Login efetuado."',
  { skip: skipWithoutNetwork(network) },
  async () => {
    assert.ok(network, `${NETWORK_STATE} is absent although the run requires the network`);
    const account = network.accounts[0];
    const password = account.appPassword ?? account.password;
    // Should it ever be spoken, it stays out of the test's messages.
    reader.speech.redact(password);
    const { app, stop } = await startReadyApp({ accountServer: network.accountServer });
    try {
      const start = reader.speech.mark();
      await fillLogin(app, account.handle, password);
      await reader.speech.waitForQuiet();
      const mark = reader.speech.mark();
      // Submitted from the keyboard: Enter in the password field.
      await pressKeys('Return');

      await reader.speech.waitForSpeech('Login efetuado.', { after: mark, timeout: 15000 });
      assert.ok(!reader.speech.textSince(mark).includes('Erro no login'), 'an error was spoken as well');
      assert.ok(!reader.speech.textSince(start).includes(password), 'the screen reader spoke the password');
    } finally {
      await stop();
    }
  },
);
