// What assistive technologies read from the AT-SPI bus: roles, names and
// states of the login form and of the shell's announcer. Run through
// tests/a11y/run.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { waitForObjects } from './lib/accessibility-bus.mjs';
import { startApp } from './lib/app.mjs';

const CONTROL_ROLES = ['entry', 'password text', 'check box', 'push button'];

function named(objects, role, name) {
  return objects.filter((object) => object.role === role && object.name === name);
}

function loginFormShown(objects) {
  return named(objects, 'push button', 'Entrar').length > 0;
}

test('the login form carries its Portuguese names and roles on the accessibility bus', async () => {
  const { app, stop } = await startApp();
  try {
    const objects = await waitForObjects(
      (found) => loginFormShown(found) && named(found, 'notification', 'Pronto para login.').length > 0,
      { pids: app.appPids, what: 'the login form and the "Pronto para login." notification' },
    );

    const controls = objects
      .filter((object) => CONTROL_ROLES.includes(object.role))
      .map(({ role, name }) => ({ role, name }));
    assert.deepEqual(controls, [
      { role: 'entry', name: 'Identificador (Handle ou Email):' },
      { role: 'password text', name: 'Senha de Aplicativo:' },
      { role: 'check box', name: 'Lembrar meus dados' },
      { role: 'push button', name: 'Entrar' },
    ]);
    for (const [role, name] of [['entry', 'Identificador (Handle ou Email):'], ['password text', 'Senha de Aplicativo:']]) {
      const [field] = named(objects, role, name);
      for (const state of ['required', 'editable', 'focusable']) {
        assert.ok(field.states.includes(state), `${role} "${name}" lacks the ${state} state: ${field.states}`);
      }
    }

    const [heading] = named(objects, 'heading', 'Autenticação');
    assert.ok(heading, 'no heading "Autenticação"');
    assert.equal(heading.attributes.level, '2');
    assert.equal(named(objects, 'frame', 'Lumo').length, 1, 'no window named "Lumo"');

    // The shell's announcer: one label with the notification role, holding
    // the last announcement.
    const notifications = objects.filter((object) => object.role === 'notification');
    assert.deepEqual(notifications.map((object) => object.name), ['Pronto para login.']);
  } finally {
    await stop();
  }
});

test('checking "Lembrar meus dados" shows the check box as checked on the bus', async () => {
  const { app, stop } = await startApp();
  try {
    const options = { pids: app.appPids, roles: ['check box', 'push button'] };
    const before = await waitForObjects(loginFormShown, { ...options, what: 'the login form' });
    const [box] = named(before, 'check box', 'Lembrar meus dados');
    assert.ok(box, 'no check box "Lembrar meus dados"');
    assert.ok(!box.states.includes('checked'), `checked before any click: ${box.states}`);

    await app.click(await app.find('#remember-me'));
    assert.equal(await app.execute("return document.getElementById('remember-me').checked"), true);
    await waitForObjects(
      (found) => named(found, 'check box', 'Lembrar meus dados').some((object) => object.states.includes('checked')),
      { ...options, what: 'the check box "Lembrar meus dados" checked' },
    );
  } finally {
    await stop();
  }
});
