// The settings tab in the real window against the local network: the
// account's settings shown once a session opens, edited and saved in one
// call, the page's own settings applied at once, the muted and blocked
// accounts with their undo, the self-labels, and no save of settings that
// were never read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertiveText, politeText, recordSpeech, signedInApp, spoken } from './lib/session.mjs';
import { localNetwork } from './lib/fixtures.mjs';
import { until } from './lib/poll.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';

const STORED_WORD = { value: 'spoiler', targets: ['tag'], expiresAt: '2099-01-01T00:00:00.000Z', id: 'w1' };
// A kind of preference the form does not show: kept as it is.
const UNKNOWN_KIND = { $type: 'app.bsky.actor.defs#interestsPref', tags: ['livros', 'música'] };

// An account whose settings differ from every default of the form.
async function configuredAccount(network) {
  const user = await createAccount(network, 'ajustes');
  await xrpc(network.accountServer, 'app.bsky.actor.putPreferences', {
    token: user.token,
    body: {
      preferences: [
        UNKNOWN_KIND,
        { $type: 'app.bsky.actor.defs#adultContentPref', enabled: true },
        { $type: 'app.bsky.actor.defs#mutedWordsPref', items: [STORED_WORD, { value: 'futebol', targets: ['content'] }] },
        { $type: 'app.bsky.actor.defs#contentLabelPref', label: 'gore', visibility: 'warn' },
        { $type: 'app.bsky.actor.defs#threadViewPref', sort: 'most-likes' },
      ],
    },
  });
  return user;
}

const preferencesOf = async (network, user) => (await xrpc(network.accountServer, 'app.bsky.actor.getPreferences',
  { token: user.token })).preferences;

const formState = (app) => app.execute(`return {
  adult: document.getElementById('setting-adult-content').checked,
  sort: document.getElementById('thread-sort-select').value,
  words: [...document.querySelectorAll('#muted-words-list li span')].map((span) => span.textContent),
  filters: Object.fromEntries([...document.querySelectorAll('.content-filter-select')]
    .map((select) => [select.dataset.label, select.value])),
};`);

async function openSettings(app) {
  await app.press('Alt+s');
  await app.waitFor("!document.getElementById('panel-settings').classList.contains('hidden')");
}

test('the account\'s settings fill the form once the session opens; edited words and filters are saved in one call', async (t) => {
  const network = localNetwork();
  const user = await configuredAccount(network);
  // The word as the account server keeps it (it fills in defaults).
  const [storedWord] = (await preferencesOf(network, user)).find((pref) => pref.$type.endsWith('#mutedWordsPref')).items;
  assert.equal(storedWord.value, STORED_WORD.value);
  const { app } = await signedInApp(t, { user });
  await openSettings(app);
  assert.deepEqual(await formState(app), {
    adult: true,
    sort: 'most-likes',
    words: ['spoiler', 'futebol'],
    filters: { porn: 'hide', sexual: 'hide', 'graphic-media': 'hide', gore: 'warn', spam: 'hide' },
  });

  await recordSpeech(app);
  const input = await app.find('#muted-word-input');
  await app.type(input, '  política  ');
  await app.click(await app.find('#btn-add-muted-word'));
  await app.type(input, 'política');
  await app.click(await app.find('#btn-add-muted-word'));
  assert.equal(await app.execute("return document.getElementById('muted-word-input').value"), 'política',
    'a word already listed is not added again');
  await app.execute("document.getElementById('muted-word-input').value = '';");
  // Enter in the word field adds the word; it does not save without it.
  await app.type(input, '#bbb');
  await app.press('Enter');
  await app.click(await app.find('#muted-words-list button[aria-label="Remover futebol"]'));
  assert.deepEqual(await spoken(app), [
    'Palavra política adicionada à lista. Lembre-se de salvar.',
    'Palavra #bbb adicionada à lista. Lembre-se de salvar.',
    'Palavra futebol removida da lista. Lembre-se de salvar.',
  ]);
  assert.equal(await app.execute("return document.getElementById('muted-word-input').value"), '');
  assert.equal(await app.execute("return document.getElementById('panel-settings').classList.contains('hidden')"), false);
  // Nothing reached the account yet.
  assert.equal((await preferencesOf(network, user)).find((pref) => pref.$type.endsWith('#mutedWordsPref')).items.length, 2);

  await app.execute(`document.getElementById('setting-adult-content').checked = false;
    document.querySelector('.content-filter-select[data-label="spam"]').value = 'show';
    document.getElementById('thread-sort-select').value = 'newest';`);
  await app.click(await app.find('#settings-form button[type="submit"]'));
  await app.waitFor(`${assertiveText} === 'Configurações salvas com sucesso!'`, { timeout: 20000 });
  await app.waitFor("!document.getElementById('panel-timeline').classList.contains('hidden')");

  const saved = await preferencesOf(network, user);
  assert.deepEqual(saved[0], UNKNOWN_KIND);
  const ofKind = (kind) => saved.filter((pref) => pref.$type === `app.bsky.actor.defs#${kind}`);
  assert.equal(ofKind('adultContentPref')[0].enabled, false);
  assert.equal(ofKind('threadViewPref')[0].sort, 'newest');
  const words = ofKind('mutedWordsPref')[0].items;
  assert.deepEqual(words[0], storedWord, 'a word already muted stays as stored');
  assert.deepEqual(words.slice(1).map(({ value, targets }) => [value, targets]),
    [['política', ['content', 'tag']], ['#bbb', ['content', 'tag']]]);
  assert.deepEqual(ofKind('contentLabelPref').map(({ label, visibility }) => `${label}:${visibility}`),
    ['porn:hide', 'sexual:hide', 'graphic-media:hide', 'gore:warn', 'spam:show']);
});

test('page settings apply at once and survive a restart; the saved theme wins over an earlier dark-mode toggle', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'aparencia');
  const post = await user.post('Uma data para ler');
  await user.waitForTimeline([post.uri]);
  const { app } = await signedInApp(t, { user });
  await app.press('Ctrl+Shift+e');
  await app.waitFor("document.body.classList.contains('dark-mode')");
  await openSettings(app);
  await app.execute(`document.getElementById('theme-select').value = 'light';
    document.getElementById('date-format-select').value = 'exact';
    document.getElementById('name-display-format-select').value = 'handle';
    document.getElementById('notification-format-select').value = 'individual';`);
  await app.click(await app.find('#settings-form button[type="submit"]'));
  await app.waitFor(`${assertiveText} === 'Configurações salvas com sucesso!'`, { timeout: 20000 });
  assert.equal(await app.execute("return document.body.classList.contains('dark-mode')"), false);
  // The timeline, kept across visits, is rebuilt in the new formats.
  await app.waitFor(`${politeText}.startsWith('Feed carregado com ')`, { timeout: 20000 });
  const label = await app.execute("return document.querySelector('#feed-items > .post-item').getAttribute('aria-label')");
  assert.ok(label.replace(/^@/, '').startsWith(`${user.handle},`), label);
  assert.match(label, /\d{1,2} de \p{L}+ de \d{4} às \d{2}:\d{2}/u);

  // The page loaded anew reads what was saved (the account, still signed in
  // in the program, opens again).
  await app.execute("window.__beforeReload = true; setTimeout(() => location.reload(), 0);");
  await app.waitFor(`!window.__beforeReload && ${politeText}.startsWith('Feed carregado com ')`, { timeout: 20000 });
  assert.deepEqual(await app.execute(`return [document.body.classList.contains('dark-mode'),
    document.getElementById('theme-select').value, document.getElementById('name-display-format-select').value,
    document.getElementById('notification-format-select').value]`), [false, 'light', 'handle', 'individual']);
});

test('the muted and blocked accounts are listed with their undo, which reaches the account', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'privado');
  const [muted, blocked] = await Promise.all([createAccount(network, 'calado'), createAccount(network, 'barrado')]);
  await xrpc(network.accountServer, 'app.bsky.graph.muteActor', { token: user.token, body: { actor: muted.did } });
  await xrpc(network.accountServer, 'com.atproto.repo.createRecord', {
    token: user.token,
    body: { repo: user.did, collection: 'app.bsky.graph.block',
      record: { $type: 'app.bsky.graph.block', subject: blocked.did, createdAt: new Date().toISOString() } },
  });
  await until(() => xrpc(network.accountServer, 'app.bsky.graph.getBlocks', { token: user.token }),
    ({ blocks }) => blocks.length === 1, 'the AppView did not list the block');
  const { app } = await signedInApp(t, { user });
  await openSettings(app);
  const rows = (id) => app.execute(`return [...document.querySelectorAll('#${id} > *')].map((row) => row.textContent)`);
  await app.waitFor("document.querySelector('#blocked-users-list .btn-unblock') !== null");
  assert.deepEqual(await rows('muted-users-list'), [`@${muted.handle}Dessilenciar`]);
  assert.deepEqual(await rows('blocked-users-list'), [`@${blocked.handle}Desbloquear`]);

  for (const [button, done, list, none] of [
    ['.btn-unmute', `@${muted.handle} dessilenciado.`, 'muted-users-list', 'Nenhum usuário silenciado.'],
    ['.btn-unblock', `@${blocked.handle} desbloqueado.`, 'blocked-users-list', 'Nenhum usuário bloqueado.'],
  ]) {
    await app.click(await app.find(button));
    await app.waitFor("document.getElementById('dialog-confirm') !== null");
    await app.click(await app.find('#dialog-confirm'));
    await app.waitFor(`${assertiveText} === '${done}'`, { timeout: 20000 });
    assert.deepEqual(await rows(list), [none]);
  }
  const { mutes } = await xrpc(network.accountServer, 'app.bsky.graph.getMutes', { token: user.token });
  assert.deepEqual(mutes, []);
  const { records } = await xrpc(network.accountServer, 'com.atproto.repo.listRecords',
    { query: { repo: user.did, collection: 'app.bsky.graph.block' } });
  assert.deepEqual(records, []);
});

test('a self-label reaches the profile record once', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'rotulo');
  await user.setProfile('Rótulo');
  const { app } = await signedInApp(t, { user });
  await openSettings(app);
  for (let round = 0; round < 2; round += 1) {
    await app.execute("document.getElementById('a11y-assertive').textContent = '';");
    await app.click(await app.find('.btn-self-label[data-label="nudity"]'));
    await app.waitFor(`${assertiveText} === 'Rótulo "nudity" aplicado à sua conta com sucesso.'`, { timeout: 20000 });
  }
  const { value } = await xrpc(network.accountServer, 'com.atproto.repo.getRecord',
    { query: { repo: user.did, collection: 'app.bsky.actor.profile', rkey: 'self' } });
  assert.equal(value.displayName, 'Rótulo');
  assert.deepEqual(value.labels.values, [{ val: 'nudity' }]);
});

test('settings the session could not read are never saved over the account\'s', async (t) => {
  const network = localNetwork();
  const user = await configuredAccount(network);
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  front.refuse(({ nsid }) => nsid === 'app.bsky.actor.getPreferences',
    { status: 500, error: 'InternalServerError', message: 'preferências indisponíveis' });
  const { app } = await signedInApp(t, { user, env: { LUMO_ACCOUNT_SERVER: front.url } });
  await app.waitFor(`${assertiveText} === 'Erro ao carregar configurações: O servidor falhou. Tente de novo mais tarde.'`, { timeout: 20000 });
  await openSettings(app);
  await app.click(await app.find('#settings-form button[type="submit"]'));
  await app.waitFor(`${assertiveText} === 'Erro ao salvar configurações: as configurações da conta não puderam ser lidas.'`,
    { timeout: 20000 });
  assert.ok(front.requests.filter(({ nsid }) => nsid === 'app.bsky.actor.getPreferences').length >= 2, 'read again');
  assert.equal(front.requests.some(({ nsid }) => nsid === 'app.bsky.actor.putPreferences'), false);
  assert.equal((await preferencesOf(network, user)).length, 5);
});
