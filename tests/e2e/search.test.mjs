// The search tab in the real window against the local network: posts by
// text with the filters sent as chosen, J and K through the results, L on a
// found post, a refused filter, accounts that open their profile, and a
// blank search that does nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import { assertiveText, inPage, politeText, signedInApp } from './lib/session.mjs';

const results = (app) => app.execute(`return [...document.querySelectorAll('#search-results > .post-item')].map((item) => ({
  uri: item.getAttribute('data-uri'), text: item.getAttribute('data-text'), index: item.getAttribute('data-index') }));`);
const focusedIndex = (app) => app.execute("return document.activeElement.getAttribute('data-index')");

async function search(app, text) {
  await app.press('Ctrl+f');
  await app.waitFor("document.activeElement.id === 'search-input'");
  await app.execute("document.getElementById('search-input').value = '';");
  await app.type(await app.find('#search-input'), text);
  await app.press('Enter');
}

test('posts by text and filters, J and K, L on a result, a refused author, and accounts that open their profile', async (t) => {
  const network = localNetwork();
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  const user = await createAccount(network, 'busca');
  const { app } = await signedInApp(t, { user, env: { LUMO_ACCOUNT_SERVER: front.url } });

  await search(app, 'café da cidade');
  await app.waitFor(`${politeText}.startsWith('Encontrados ') && ${politeText}.endsWith(' posts.')`, { timeout: 30000 });
  const found = await results(app);
  assert.ok(found.some((item) => item.uri === network.posts.threadRoot.uri), JSON.stringify(found));
  assert.equal(await app.execute(`return ${politeText}`), `Encontrados ${found.length} posts.`);
  const sent = front.requests.filter((request) => request.nsid === 'app.bsky.feed.searchPosts').at(-1).query;
  assert.deepEqual([sent.get('q'), sent.get('sort'), sent.get('lang'), sent.get('author')], ['café da cidade', 'latest', null, null]);

  // The results are the current list: J and K walk them; L likes the focused one.
  const item = (index) => `#search-results > .post-item[data-index="${index}"]`;
  await app.click(await app.find(item(0)));
  if (found.length > 1) {
    await app.press('j');
    assert.equal(await focusedIndex(app), '1');
    await app.press('k');
  }
  assert.equal(await focusedIndex(app), '0');
  await app.press('l');
  await app.waitFor(`${assertiveText} === 'Curtido com sucesso'`);
  await app.press('l');
  await app.waitFor(`${assertiveText} === 'Descurtido com sucesso'`);

  // The filters go as chosen: the author as typed, the language and the sort.
  await app.execute(`document.getElementById('search-lang').value = 'pt';
    document.getElementById('search-sort').value = 'top';
    document.getElementById('search-author').value = 'bob.test';`);
  await search(app, 'Bom dia');
  await app.waitFor(`${politeText}.startsWith('Encontrados ')`, { timeout: 30000 });
  const filtered = front.requests.filter((request) => request.nsid === 'app.bsky.feed.searchPosts').at(-1).query;
  assert.deepEqual([filtered.get('q'), filtered.get('sort'), filtered.get('lang'), filtered.get('author')], ['Bom dia', 'top', 'pt', 'bob.test']);
  assert.ok((await results(app)).some((each) => each.uri === network.posts.bobHello.uri));

  // An author the network refuses: said as an error; the filters stay.
  await app.execute("document.getElementById('search-author').value = '@bob.test';");
  await search(app, 'Bom dia');
  const refused = await app.waitFor(`${assertiveText}.startsWith('Erro ao buscar') && ${assertiveText}`,
    { timeout: 30000, what: 'the refused search' });
  assert.doesNotMatch(refused, /XRPC|InvalidRequest/);
  assert.equal(await app.execute("return document.querySelector('#search-results > p')?.textContent"), 'Erro na busca.');
  assert.equal(await app.execute("return document.getElementById('search-author').value"), '@bob.test');

  // Accounts: each item names the account; Enter opens its profile.
  await app.execute("document.getElementById('search-type-profiles').checked = true;");
  await search(app, 'bob.test');
  await app.waitFor(`${politeText}.startsWith('Encontrados ') && ${politeText}.endsWith(' perfis.')`, { timeout: 30000 });
  const accounts = await results(app);
  const bob = accounts.findIndex((each) => each.text === 'Perfil: Bob Barbosa. Escreve sobre café & bicicletas.');
  assert.ok(bob >= 0, JSON.stringify(accounts));
  await app.click(await app.find(item(bob)));
  await app.press('Enter');
  await app.waitFor("document.getElementById('tab-profile').getAttribute('aria-selected') === 'true'");
  assert.deepEqual(await inPage(app, 'return [state.currentHandle, state.profileTabMode];'), ['bob.test', 'posts']);
});

test('a blank search asks nothing and says nothing', async (t) => {
  const network = localNetwork();
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  const { app } = await signedInApp(t, { env: { LUMO_ACCOUNT_SERVER: front.url } });
  await app.press('Ctrl+f');
  await app.waitFor("document.activeElement.id === 'search-input'");
  const said = await app.execute(`return ${politeText}`);
  const asked = front.requests.length;
  await app.type(await app.find('#search-input'), '   ');
  await app.press('Enter');
  await app.execute("document.getElementById('btn-search').click();");
  assert.equal(front.requests.length, asked);
  assert.equal(await app.execute(`return ${politeText}`), said);
  assert.equal(await app.execute("return document.getElementById('search-results').children.length"), 0);
});
