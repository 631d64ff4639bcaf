// The settings' "Leitura dos itens" in the real window against the local
// network: a changed post template reads the timeline's items at once and
// after a restart with the same data folder; a batch with a faulty
// template is refused, saying why, and nothing of it is kept; "Restaurar
// padrão" brings back the summary as it always was; a store the program
// cannot use (an older or newer one) speaks the defaults.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertiveText, politeText, signedInApp } from './lib/session.mjs';
import { localNetwork } from './lib/fixtures.mjs';
import { AppSession } from './lib/webdriver.mjs';
import { createAccount } from './lib/accounts.mjs';

const TEXT = 'Primeira postagem do modelo.';
const CHANGED = '{autor} escreveu {texto} ({curtidas} curtidas)';

// A fresh account that follows nobody: its timeline holds its own posts only.
async function accountWithPost(network) {
  const user = await createAccount(network, 'modelos');
  const own = await user.post(TEXT);
  await user.waitForTimeline([own.uri]);
  return { user, own };
}

const labelOf = (app, uri) => app.execute(
  "return document.querySelector(`#feed-items > .post-item[data-uri='${arguments[0]}']`)?.getAttribute('aria-label') ?? null", uri);
const stored = (app) => app.execute("return localStorage.getItem('spokenTemplates')");
const valueOf = (app, id) => app.execute('return document.getElementById(arguments[0]).value', id);

// The summary as it always was, for a post without name, reply or media.
const todaysSummary = (handle) => new RegExp(`^${handle.replace(/\./g, '\\.')}, (agora mesmo|há \\d+ [a-zç]+): `
  + `${TEXT.replace(/\./g, '\\.')} : Respostas: 0, Reposts: 0, Curtidas: 0$`);

async function openSettings(app) {
  await app.press('Alt+s');
  await app.waitFor("!document.getElementById('panel-settings').classList.contains('hidden')");
}

// Replaces a template field's text as typed by the user.
async function typeTemplate(app, kind, text) {
  const input = await app.find(`#template-${kind}`);
  await app.clear(input);
  await app.type(input, text);
}

async function restart(app, configHome, network) {
  await app.quit();
  const again = await AppSession.start({ env: { XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: network.accountServer } });
  await again.waitFor(`${politeText}.startsWith('Feed carregado com ')`, { timeout: 30000 });
  return again;
}

test('a changed post template reads the items at once and after a restart; a faulty batch keeps nothing; Restaurar padrão', async (t) => {
  const network = localNetwork();
  const { user, own } = await accountWithPost(network);
  const { app, configHome } = await signedInApp(t, { user, remember: true });
  assert.match(await labelOf(app, own.uri), todaysSummary(user.handle));

  await openSettings(app);
  // The preview reads the loaded post with the template in the field.
  await app.execute("document.getElementById('template-post').focus()");
  assert.match(await valueOf(app, 'template-post-preview'), todaysSummary(user.handle));
  await typeTemplate(app, 'post', CHANGED);
  assert.equal(await valueOf(app, 'template-post-preview'), `${user.handle} escreveu ${TEXT} (0 curtidas)`);
  // No notification is loaded: its preview says so.
  assert.match(await valueOf(app, 'template-notificationLike-preview'), /^Nenhum item deste tipo carregado agora\./);

  // Enter in the field saves the batch; the timeline's item speaks the new form at once.
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Modelos de leitura salvos.'`);
  assert.deepEqual(JSON.parse(await stored(app)), { post: CHANGED });
  assert.equal(await labelOf(app, own.uri), `${user.handle} escreveu ${TEXT} (0 curtidas)`);

  // A batch with a faulty template: refused, named, and nothing of it kept
  // (not even the valid change of another kind before it).
  const faults = [
    ['{autor} cita {fulano}', 'Campo desconhecido: {fulano}.'],
    ['{autor: {texto}', 'Chave aberta sem fechamento na posição 1.'],
    ['{autor}} {texto}', 'Chave fechada sem abertura na posição 8.'],
    // A field of the notifications is not a post's.
    ['{autor} {acao}', 'Campo desconhecido: {acao}.'],
  ];
  await typeTemplate(app, 'reply', 'Resposta de {autor}: {texto}');
  for (const [template, problem] of faults) {
    await typeTemplate(app, 'quote', template);
    await app.execute("document.getElementById('a11y-assertive').textContent = ''");
    await app.click(await app.find('#btn-save-templates'));
    const said = `Modelo de Post com citação recusado: ${problem} Nada foi salvo.`;
    await app.waitFor(`${assertiveText} === ${JSON.stringify(said)}`, { what: said });
    assert.deepEqual(await app.execute(`const note = document.getElementById('template-quote-problem');
      const input = document.getElementById('template-quote');
      return [note.hidden, note.textContent, input.getAttribute('aria-invalid'), document.activeElement === input];`),
    [false, problem, 'true', true], template);
    assert.deepEqual(JSON.parse(await stored(app)), { post: CHANGED }, template);
  }
  assert.equal(await labelOf(app, own.uri), `${user.handle} escreveu ${TEXT} (0 curtidas)`);

  // A restart with the same data folder keeps the saved template.
  const again = await restart(app, configHome, network);
  t.after(() => again.quit());
  assert.equal(await labelOf(again, own.uri), `${user.handle} escreveu ${TEXT} (0 curtidas)`);
  assert.equal(await valueOf(again, 'template-post'), CHANGED);

  // Restaurar padrão: the default in the field, stored as absent, and the
  // summary as it always was.
  await openSettings(again);
  await again.click(await again.find('.btn-restore-template[data-kind="post"]'));
  await again.waitFor(`${assertiveText} === 'Modelo padrão restaurado: Post.'`);
  assert.equal(await valueOf(again, 'template-post'),
    '{repostado}{em_resposta}{autor}{verificado}{data}: {texto}{link}{imagens}{video}{citacao}{metricas}');
  assert.deepEqual(JSON.parse(await stored(again)), {});
  assert.match(await labelOf(again, own.uri), todaysSummary(user.handle));
});

test('a store the program cannot use speaks the defaults, keeping what it can use', async (t) => {
  const network = localNetwork();
  const { user, own } = await accountWithPost(network);
  // As an older or a newer program might have left it: a kind it does not
  // know, a template with a field it does not know, a value that is no text.
  const store = JSON.stringify({ futuro: '{x}', post: '{autor} {campo_novo}', reply: 5, quote: 'Citação de {autor}' });
  const { app, configHome } = await signedInApp(t, { user, remember: true });
  await app.execute("localStorage.setItem('spokenTemplates', arguments[0])", store);
  const again = await restart(app, configHome, network);
  t.after(() => again.quit());
  assert.match(await labelOf(again, own.uri), todaysSummary(user.handle));
  assert.equal(await valueOf(again, 'template-quote'), 'Citação de {autor}');
  assert.equal(await valueOf(again, 'template-post'),
    '{repostado}{em_resposta}{autor}{verificado}{data}: {texto}{link}{imagens}{video}{citacao}{metricas}');

  // Not JSON at all.
  await again.execute("localStorage.setItem('spokenTemplates', '{post: nada')");
  const third = await restart(again, configHome, network);
  t.after(() => third.quit());
  assert.match(await labelOf(third, own.uri), todaysSummary(user.handle));
});
