// The lists tab in the real window against the local network: a list made,
// edited, muted, blocked and deleted through the page's dialogs, and a
// starter pack made from it, each read back from the account's repository.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertiveText, signedInApp } from './lib/session.mjs';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';

const records = async (network, user, collection) => (await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
  { query: { repo: user.did, collection } })).records;

// Answers the open prompt (text) or confirmation (true/false).
async function answer(app, reply) {
  const button = reply === true ? '#dialog-confirm' : reply === false ? '#dialog-cancel' : '#dialog-submit';
  await app.waitFor(`document.querySelector('dialog[open]:not([data-answered]) ${button}') !== null`);
  if (typeof reply === 'string') {
    await app.execute("document.getElementById('dialog-input').value = '';");
    if (reply) await app.type(await app.find('#dialog-input'), reply);
  }
  await app.execute("document.querySelector('dialog[open]').dataset.answered = 'yes';");
  await app.click(await app.find(button));
  await app.waitFor("document.querySelector('dialog[open][data-answered]') === null");
}

async function said(app, text) {
  await app.waitFor(`${assertiveText} === ${JSON.stringify(text)}`, { timeout: 20000, what: text });
  await app.execute("document.getElementById('a11y-assertive').textContent = '';");
}

const click = async (app, selector) => app.click(await app.find(selector));

test('a list made, edited, muted, blocked, packed and deleted through the lists tab', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'listas');
  const { app } = await signedInApp(t, { user });
  await app.press('Alt+l');
  await app.waitFor("document.querySelector('#lists-items-container > p')?.textContent === 'Você ainda não possui nenhuma lista criada.'",
    { timeout: 20000 });

  await click(app, '#btn-create-list');
  await answer(app, 'Leitura <b>boa</b>');
  await answer(app, 'Contas para ler');
  await answer(app, false);
  await said(app, 'Lista "Leitura <b>boa</b>" criada com sucesso.');
  await app.waitFor("document.querySelector('#lists-items-container .list-item') !== null", { timeout: 20000 });
  let [list] = await records(network, user, 'app.bsky.graph.list');
  assert.deepEqual([list.value.name, list.value.purpose, list.value.description],
    ['Leitura <b>boa</b>', 'app.bsky.graph.defs#curatelist', 'Contas para ler']);
  assert.equal(await app.execute("return document.querySelector('#lists-items-container .list-item strong').textContent"),
    'Leitura <b>boa</b>');

  await click(app, '.btn-edit-list');
  await answer(app, 'Leitura');
  await answer(app, '');
  await said(app, 'Lista atualizada com sucesso.');
  const [edited] = await records(network, user, 'app.bsky.graph.list');
  assert.deepEqual([edited.value.name, edited.value.description, edited.value.createdAt],
    ['Leitura', '', list.value.createdAt]);
  list = edited;

  await app.waitFor("document.querySelector('#lists-items-container .list-item strong')?.textContent === 'Leitura'",
    { timeout: 20000 });
  await click(app, '.btn-mute-list');
  await said(app, 'Lista "Leitura" mutada com sucesso.');
  const { lists: muted } = await xrpc(network.accountServer, 'app.bsky.graph.getListMutes', { token: user.token });
  assert.deepEqual(muted.map((each) => each.uri), [list.uri]);
  await click(app, '.btn-block-list');
  await said(app, 'Lista "Leitura" bloqueada com sucesso.');
  assert.deepEqual((await records(network, user, 'app.bsky.graph.listblock')).map((each) => each.value.subject),
    [list.uri]);

  await click(app, '#btn-create-starter-pack');
  await answer(app, 'Pacote de leitura');
  await answer(app, 'Para começar');
  await answer(app, '1');
  await said(app, 'Starter Pack "Pacote de leitura" criado com sucesso!');
  const [pack] = await records(network, user, 'app.bsky.graph.starterpack');
  assert.deepEqual([pack.value.name, pack.value.description, pack.value.list],
    ['Pacote de leitura', 'Para começar', list.uri]);

  await app.waitFor("document.querySelector('#lists-items-container .btn-delete-list') !== null", { timeout: 20000 });
  await click(app, '.btn-delete-list');
  await answer(app, true);
  await said(app, 'Lista excluída com sucesso.');
  assert.deepEqual(await records(network, user, 'app.bsky.graph.list'), []);
});
