// The desktop shell around the page: events, links, what the page may load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { AppSession } from './lib/webdriver.mjs';
import { startTime, waitUntilGone } from './lib/processes.mjs';
import { freshConfigHome, standInBrowser } from './lib/fixtures.mjs';

const APP_PAGE = 'lumo://app/index.html';

async function startApp(t, env = {}) {
  const configHome = freshConfigHome();
  const browser = standInBrowser(configHome);
  const app = await AppSession.start({
    // No account server answers here: these tests need none.
    env: { XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: 'http://127.0.0.1:9', ...browser.env, ...env },
  });
  t.after(() => app.quit());
  await app.waitFor("document.getElementById('a11y-announcer').textContent === 'Pronto para login.'");
  return { app, browser };
}

test('an event pushed by the services reaches the page', async (t) => {
  const { app } = await startApp(t);
  const emitted = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.lumo
      .postMessage({ service: 'Shell', method: 'EmitEvent', args: ['new_chat_messages', {}] })
      .then((result) => done({ result }), (error) => done({ error: String(error) }));`);
  assert.deepEqual(emitted, { result: 'null' });  // the raw reply: the result as JSON text
  assert.equal(
    await app.waitFor("document.getElementById('a11y-announcer').textContent === 'Novas mensagens de chat recebidas' && 'ok'"),
    'ok');
});

test('closing the window while the poller waits for its next check ends the program', async (t) => {
  // A period of an hour: the poller is waiting when the window closes.
  const { app } = await startApp(t, { LUMO_POLL_SECONDS: '3600' });
  const [pid] = app.appPids;
  const program = { pid, start: startTime(pid) };
  execFileSync('/usr/bin/python3', [path.join(import.meta.dirname, 'lib/close_window.py'), String(pid)]);
  // Gone without a kill: only the close was sent.
  assert.deepEqual(await waitUntilGone([program], 10000), []);
});

test('bridge calls settle with results and reject with what went wrong: its kind, name and text', async (t) => {
  const { app } = await startApp(t);
  const outcomes = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    import('./core/bridge.js').then(({ call, CallError }) => {
      const settle = (promise) => promise.then((value) => ({ value }), (error) => ({
        error: { isCallError: error instanceof CallError, kind: error.kind, status: error.status, text: error.text } }));
      return Promise.all([
        settle(call('AuthService', 'RestoreSession')),
        settle(call('AuthService', 'Missing')),
        settle(call('AuthService', 'Login', 'only one')),
        settle(call('AuthService', 'Login', 'a', 'b', 'yes')),
        settle(window.webkit.messageHandlers.lumo.postMessage({ method: 'Login', args: [] })
          .catch((error) => { throw Object.assign(new Error(), JSON.parse(error.message)); })),
        settle(call('AuthService', 'Login', 'a', 'b', true)),
      ]);
    }).then(done);`);
  const local = (text) => ({ error: { isCallError: true, kind: 'local', status: 0, text } });
  assert.deepEqual(outcomes.slice(0, 4), [
    { value: '' },
    local('unknown method: AuthService.Missing'),
    local('AuthService.Login takes 3 argument(s), got 1'),
    local('argument 3 of AuthService.Login must be a boolean'),
  ]);
  // The shell's own rejection is the same description, as JSON text.
  assert.deepEqual(outcomes[4], { error: { isCallError: false, kind: 'local', status: 0,
    text: 'bridge refused: a call needs service, method and args' } });
  // No account server answers here: a transport failure.
  assert.equal(outcomes[5].error.kind, 'transport');
  assert.match(outcomes[5].error.text, /^login failed: request failed: /);
});

test('links never navigate the window; activated web links go to the default browser', async (t) => {
  const { app, browser } = await startApp(t);
  await app.execute(`
    const link = document.createElement('a');
    link.id = 'outside-link';
    link.href = 'https://example.com/some/page?x=1';
    link.textContent = 'um link';
    document.body.append(link);`);
  await app.click(await app.find('#outside-link'));
  await app.execute("window.location.href = 'https://example.com/scripted'");
  await app.execute("window.open('https://example.com/popup')");
  await app.execute("window.location.href = 'file:///etc/passwd'");

  const deadline = Date.now() + 10000;
  while (browser.opened().length === 0 && Date.now() < deadline) await sleep(100);
  await sleep(500);
  assert.deepEqual(browser.opened(), ['https://example.com/some/page?x=1']);
  assert.equal(await app.url(), APP_PAGE);
  assert.equal(await app.execute('return document.getElementById("login-form") !== null'), true);
});

test('the page runs only the program\'s own scripts', async (t) => {
  const { app } = await startApp(t);
  const outcome = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const violations = [];
    document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
    const remote = document.createElement('script');
    remote.src = 'http://127.0.0.1:9/remote.js';
    document.head.append(remote);
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = true;';
    document.head.append(inline);
    document.body.insertAdjacentHTML('beforeend', '<img src="x" onerror="window.handlerRan = true">');
    fetch('lumo://app/not-in-the-program.js').then(() => 'served', () => 'refused').then((missing) =>
      setTimeout(() => done({
        violations,
        inlineRan: window.inlineRan === true,
        handlerRan: window.handlerRan === true,
        missing,
        scripts: [...document.scripts].map((s) => s.src).filter(Boolean),
        styles: [...document.styleSheets].map((s) => s.href),
      }), 500));`);
  assert.equal(outcome.inlineRan, false);
  assert.equal(outcome.handlerRan, false);
  assert.equal(outcome.missing, 'refused');
  assert.ok(outcome.violations.includes('script-src') || outcome.violations.includes('script-src-elem'),
    `violations: ${outcome.violations}`);
  assert.deepEqual(outcome.styles, ['lumo://app/index.css']);
  assert.deepEqual(outcome.scripts.filter((src) => !src.startsWith('lumo://app/')), ['http://127.0.0.1:9/remote.js']);
});
