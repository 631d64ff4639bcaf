// The login form and the restore at start, in the real window against the
// local network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AppSession } from './lib/webdriver.mjs';
import { account, freshConfigHome, localNetwork } from './lib/fixtures.mjs';

const network = localNetwork();
const alice = account(network, 'alice.test');

const assertiveText = "document.getElementById('a11y-assertive').textContent";
const politeText = "document.getElementById('a11y-announcer').textContent";

async function startApp(t, configHome) {
  const app = await AppSession.start({
    env: { XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: network.accountServer },
  });
  t.after(() => app.quit());
  await app.waitFor(`${politeText} === 'Pronto para login.' || ${assertiveText} === 'Sessão restaurada.'`);
  return app;
}

async function submitLogin(app, identifier, password, remember) {
  await app.type(await app.find('#identifier'), identifier);
  await app.type(await app.find('#appPassword'), password);
  if (remember) await app.click(await app.find('#remember-me'));
  await app.click(await app.find('#login-form button[type="submit"]'));
}

const isHidden = (id) => `document.getElementById('${id}').classList.contains('hidden')`;

test('a remembered login opens the session and a restart restores it', async (t) => {
  const configHome = freshConfigHome();
  const first = await startApp(t, configHome);
  assert.equal(await first.execute(`return ${politeText}`), 'Pronto para login.');

  await submitLogin(first, alice.handle, alice.password, true);
  assert.equal(await first.waitFor(assertiveText, { what: 'the login result' }), 'Login efetuado.');
  assert.equal(await first.execute(`return ${isHidden('login-section')}`), true);
  assert.equal(await first.execute(`return ${isHidden('app-sections')}`), false);
  assert.equal(await first.execute(`return ${isHidden('main-nav')}`), false);
  assert.equal(await first.execute("return localStorage.getItem('lastHandle')"), alice.handle);
  await first.quit();

  const second = await startApp(t, configHome);
  assert.equal(await second.waitFor(assertiveText), 'Sessão restaurada.');
  assert.equal(await second.execute(`return ${isHidden('login-section')}`), true);
  // The last identifier was kept in the page's storage across the restart.
  assert.equal(await second.execute("return document.getElementById('identifier').value"), alice.handle);
});

test('a login without remembering is not restored at the next start', async (t) => {
  const configHome = freshConfigHome();
  const first = await startApp(t, configHome);
  await submitLogin(first, alice.handle, alice.password, false);
  assert.equal(await first.waitFor(assertiveText), 'Login efetuado.');
  await first.quit();

  const second = await startApp(t, configHome);
  assert.equal(await second.waitFor(politeText), 'Pronto para login.');
  assert.equal(await second.execute(`return ${isHidden('login-section')}`), false);
  assert.equal(await second.execute("return document.activeElement.id"), 'identifier');
});

test('a wrong password is spoken in plain words and the form stays filled', async (t) => {
  const app = await startApp(t, freshConfigHome());
  await submitLogin(app, alice.handle, 'not-the-password', false);
  assert.equal(
    await app.waitFor(assertiveText),
    'Erro no login: Identificador ou senha incorretos.',
  );
  assert.equal(await app.execute(`return ${isHidden('login-section')}`), false);
  assert.equal(await app.execute("return document.getElementById('identifier').value"), alice.handle);
  assert.equal(await app.execute("return localStorage.getItem('lastHandle')"), null);
});

test('a first start leaves the focus on the page, one Tab from the handle field', async (t) => {
  const app = await startApp(t, freshConfigHome());
  assert.equal(await app.execute(`return ${politeText}`), 'Pronto para login.');
  assert.equal(await app.execute(`return ${isHidden('login-section')}`), false);
  assert.equal(await app.execute('return document.activeElement === document.body'), true);
  await app.press('Tab');
  assert.equal(await app.execute('return document.activeElement.id'), 'identifier');
});
