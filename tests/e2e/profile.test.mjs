// The profile tab in the real window against the local network: another
// account's header, pinned post, actions and views; the user's own profile
// with its counts, its followers and the edit-profile dialog; a starter
// pack's "Seguir Todos", which asks with the count first and stops on Esc; a
// profile that blocks the user and whose name holds markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { localNetwork } from './lib/fixtures.mjs';
import { until } from './lib/poll.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import {
  assertiveText, focused, inPage, politeText, recordSpeech, signedInApp, spoken,
} from './lib/session.mjs';

const now = () => new Date().toISOString();

const createRecord = (network, owner, collection, record) => xrpc(network.accountServer, 'com.atproto.repo.createRecord', {
  token: owner.token, body: { repo: owner.did, collection, record: { $type: collection, createdAt: now(), ...record } },
});
const profileSeenBy = (network, viewer, actor) => xrpc(network.accountServer, 'app.bsky.actor.getProfile',
  { token: viewer.token, query: { actor } });
const followersOf = (network, viewer, actor) => xrpc(network.accountServer, 'app.bsky.graph.getFollowers',
  { token: viewer.token, query: { actor } }).then((answer) => answer.followers.map((each) => each.did));

// What the page shows.
const heading = (app) => app.execute("return document.querySelector('#profile-card .profile-header h3')?.textContent ?? null");
const actions = (app) => app.execute(`return [...document.querySelectorAll('#profile-actions button')]
  .map((button) => [button.id, button.textContent, button.getAttribute('aria-label')]);`);
const items = (app) => app.execute(`return [...document.querySelectorAll('#profile-content [role="menuitem"]')]
  .map((item) => ({ uri: item.getAttribute('data-uri'), label: item.getAttribute('aria-label'), index: item.getAttribute('data-index'),
    group: item.closest('[role="group"]')?.getAttribute('aria-label') ?? null }));`);
const selectedSubTabs = (app) => app.execute(`return [...document.querySelectorAll('#panel-profile [role="tab"]')]
  .filter((tab) => tab.getAttribute('aria-selected') === 'true').map((tab) => [tab.id, tab.tabIndex]);`);
const loaded = (app, count) => app.waitFor(`${politeText} === 'Perfil carregado com ${count} itens interativos.'`,
  { timeout: 30000, what: `the profile with ${count} items` });

// Clears the polite region, so that the next load's announcement is told
// apart from the last one's.
const quiet = (app) => app.execute("document.getElementById('a11y-announcer').textContent = '';");

async function goToProfile(app, handle) {
  await app.press('Ctrl+Shift+P');
  await app.waitFor("document.activeElement.id === 'direct-profile-input'");
  await app.type(await app.find('#direct-profile-input'), handle);
  await quiet(app);
  await app.press('Enter');
}

// Clicks a header button, answers the confirmation and waits for the
// outcome and the reload that follows it.
async function confirmAction(app, id, { question, title, done }) {
  await quiet(app);
  await app.click(await app.find(`#${id}`));
  await app.waitFor("document.getElementById('dialog-confirm')");
  assert.deepEqual(await app.execute(`return [document.getElementById('dialog-title').textContent,
    document.getElementById('dialog-desc').textContent];`), [title, question]);
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === ${JSON.stringify(done)}`, { timeout: 30000 });
  await app.waitFor(`${politeText}.startsWith('Perfil carregado com ')`, { timeout: 30000 });
}

async function answerPrompt(app, answer) {
  await app.waitFor("document.getElementById('dialog-input') === document.activeElement");
  await app.execute("document.getElementById('dialog-input').value = arguments[0];", answer);
  await app.click(await app.find('#dialog-submit'));
}

// The user, with one list; another account that follows the user, has
// three posts (the oldest pinned), a list holding a third account and a
// starter pack made of that list.
async function otherAccountScene() {
  const network = localNetwork();
  const [user, other, member] = await Promise.all(['eu', 'outra', 'membro'].map((prefix) => createAccount(network, prefix)));
  const userList = await createRecord(network, user, 'app.bsky.graph.list',
    { name: 'Minha Lista', purpose: 'app.bsky.graph.defs#curatelist' });
  const pinned = await other.post('Post antigo e fixado');
  const newer = [await other.post('Segundo post'), await other.post('Terceiro post')];
  await xrpc(network.accountServer, 'com.atproto.repo.putRecord', {
    token: other.token,
    body: {
      repo: other.did, collection: 'app.bsky.actor.profile', rkey: 'self',
      record: { $type: 'app.bsky.actor.profile', displayName: 'Outra Pessoa', pinnedPost: { uri: pinned.uri, cid: pinned.cid } },
    },
  });
  await other.follow(user.did);
  const otherList = await createRecord(network, other, 'app.bsky.graph.list',
    { name: 'Lista da Outra', purpose: 'app.bsky.graph.defs#curatelist', description: 'Gente boa' });
  await createRecord(network, other, 'app.bsky.graph.listitem', { list: otherList.uri, subject: member.did });
  await createRecord(network, other, 'app.bsky.graph.starterpack', { name: 'Pacote do Teste', list: otherList.uri });
  await until(() => profileSeenBy(network, user, other.handle),
    (profile) => profile.postsCount === 3 && profile.pinnedPost && profile.viewer?.followedBy
      && profile.associated?.starterPacks === 1 && profile.associated?.lists === 1,
    'the AppView did not index the other account in time');
  return { network, user, other, member, userList, posts: { pinned, newer } };
}

test('another account: header, pinned post, J at the end, lists, report, follow, mute, block and the views', async (t) => {
  const { network, user, other, member, userList, posts } = await otherAccountScene();
  const { app } = await signedInApp(t, { user });

  await goToProfile(app, other.handle);
  await loaded(app, 3);
  assert.deepEqual(await inPage(app, 'return [state.currentTab, state.currentHandle, state.profileTabMode];'),
    ['profile', other.handle, 'posts']);
  assert.equal(await heading(app), `Outra Pessoa (@${other.handle})`);
  assert.equal(await app.execute("return document.querySelector('.profile-header em')?.textContent"), 'Segue você');
  assert.equal(await app.execute("return document.querySelector('.profile-counts').textContent"), '0 Seguidores | 1 Seguindo | 3 Posts');
  assert.equal(await app.execute("return document.querySelector('.blocked-banner')"), null);
  assert.deepEqual(await actions(app), [
    ['btn-follow', 'Seguir (S)', 'Seguir Outra Pessoa'],
    ['btn-mute', 'Silenciar (M)', 'Silenciar'],
    ['btn-block', 'Bloquear (B)', 'Bloquear'],
    ['btn-activity-subscription', 'Avisar quando publicar (W)', 'Avisar quando publicar'],
    ['btn-message', 'Mensagem', 'Enviar Mensagem'],
    ['btn-manage-lists', 'Gerenciar em Listas', 'Gerenciar em Listas'],
    ['btn-report-user', 'Denunciar', 'Denunciar Usuário'],
  ]);
  assert.deepEqual(await selectedSubTabs(app), [['ptab-posts', 0]]);

  // The pinned post first, under its label, and not again among the others.
  const listed = await items(app);
  assert.deepEqual(listed.map(({ uri, group, index }) => [uri, group, index]), [
    [posts.pinned.uri, 'Post Fixado', '0'],
    [posts.newer[1].uri, null, '1'],
    [posts.newer[0].uri, null, '2'],
  ]);
  assert.equal(await app.execute("return document.getElementById('profile-content').getAttribute('role')"), 'menu');
  assert.equal((await focused(app)).uri, posts.pinned.uri);

  // J at the last item asks for the next page until the end is said; nothing
  // is listed twice.
  await app.press('j', 'j');
  assert.equal((await focused(app)).index, '2');
  await recordSpeech(app);
  for (let presses = 0; !(await spoken(app)).includes('Fim do perfil alcançado.'); presses += 1) {
    assert.ok(presses < 3, `J at the end: ${JSON.stringify(await spoken(app))}`);
    const before = (await spoken(app)).length;
    await app.press('j');
    await app.waitFor(`window.__spoken.length > ${before} && window.__spoken.at(-1) !== 'Carregando mais conteúdo do perfil...'`);
  }
  assert.deepEqual((await items(app)).map(({ uri }) => uri), listed.map(({ uri }) => uri));

  // Adding the account to one of the user's lists, by the list's number.
  const prompt = "document.querySelector('label[for=\"dialog-input\"]')?.textContent";
  for (const [answer, said] of [
    ['0', 'Opção inválida.'],
    ['dois', 'Opção inválida.'],
    ['1', `@${other.handle} adicionado à lista "Minha Lista" com sucesso.`],
  ]) {
    await app.click(await app.find('#btn-manage-lists'));
    await app.waitFor(`${prompt} === ${JSON.stringify(`Escolha o número da lista para adicionar @${other.handle}:\n\n1. Minha Lista`)}`);
    await answerPrompt(app, answer);
    await app.waitFor(`${assertiveText} === ${JSON.stringify(said)}`, { timeout: 30000 });
  }
  await until(() => xrpc(network.accountServer, 'app.bsky.graph.getList', { token: user.token, query: { list: userList.uri } }),
    (members) => members.items.length === 1 && members.items[0].subject.did === other.did, 'the account in the list');

  // Reporting the account.
  await app.click(await app.find('#btn-report-user'));
  await app.waitFor(`${prompt} === ${JSON.stringify(`Motivo da denúncia para @${other.handle}:`)}`);
  await answerPrompt(app, 'Conta de teste');
  await app.waitFor(`${assertiveText} === 'Denúncia enviada com sucesso.'`, { timeout: 30000 });

  // S follows; the header then offers U, and the network lists the user
  // among the account's followers. U undoes it.
  await quiet(app);
  await app.press('s');
  await app.waitFor(`${assertiveText} === 'Seguindo com sucesso.'`, { timeout: 30000 });
  await app.waitFor("document.getElementById('btn-unfollow')?.textContent === 'Deixar de Seguir (U)'", { timeout: 30000 });
  assert.equal(await app.execute("return document.getElementById('btn-unfollow').getAttribute('aria-label')"), 'Deixar de seguir Outra Pessoa');
  await until(() => followersOf(network, user, other.handle), (dids) => dids.includes(user.did), 'the user among the followers');

  // The followers view (Ctrl+7) lists the user.
  await quiet(app);
  await app.press('Ctrl+7');
  await loaded(app, 1);
  assert.deepEqual(await selectedSubTabs(app), [['ptab-followers', 0]]);
  assert.equal((await items(app))[0].label, `Perfil: ${user.handle}. `);
  assert.equal(await app.execute("return document.querySelector('#profile-content [role=\"menuitem\"] small').textContent"), `(@${user.handle})`);

  // The lists view (Ctrl+5) and the packs sub-tab, whose pack follows
  // every member of its list.
  await quiet(app);
  await app.press('Ctrl+5');
  await loaded(app, 1);
  assert.equal((await items(app))[0].label, 'Lista: Lista da Outra. Gente boa');
  await quiet(app);
  await app.click(await app.find('#ptab-packs'));
  await loaded(app, 1);
  assert.deepEqual(await selectedSubTabs(app), [['ptab-packs', 0]]);
  assert.equal(await inPage(app, 'return state.profileTabMode;'), 'starterPacks');
  assert.equal((await items(app))[0].label, 'Pacote Inicial: Pacote do Teste. ');
  await app.click(await app.find('#profile-content .btn-follow-all-pack'));
  await app.waitFor("document.getElementById('dialog-confirm')", { timeout: 30000 });
  assert.equal(await app.execute("return document.getElementById('dialog-desc').textContent"),
    'Seguir 1 conta de "Pacote do Teste"?');
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === 'Você agora está seguindo 1 novos perfis do pacote "Pacote do Teste".'`, { timeout: 30000 });
  await until(() => followersOf(network, user, member.handle), (dids) => dids.includes(user.did), 'the pack member followed');

  await quiet(app);
  await app.press('Ctrl+1');
  await loaded(app, 3);
  await quiet(app);
  await app.press('u');
  await app.waitFor(`${assertiveText} === 'Deixou de seguir.'`, { timeout: 30000 });
  await app.waitFor("document.getElementById('btn-follow')?.textContent === 'Seguir (S)'", { timeout: 30000 });

  // Mute and block through their confirmations; each reload shows the new
  // state. While blocking, the account's posts are not asked for.
  await confirmAction(app, 'btn-mute', { title: 'Silenciar Usuário', question: `Deseja silenciar @${other.handle}?`, done: 'Usuário silenciado.' });
  assert.equal(await app.execute("return document.getElementById('btn-unmute')?.textContent"), 'Desmutar (M)');
  await confirmAction(app, 'btn-unmute', { title: 'Desmutar Usuário', question: `Deseja remover o silêncio de @${other.handle}?`, done: 'Usuário desmutado.' });
  assert.equal(await app.execute("return document.getElementById('btn-mute')?.textContent"), 'Silenciar (M)');
  await confirmAction(app, 'btn-block', { title: 'Bloquear Usuário', question: `Deseja bloquear @${other.handle}?`, done: 'Usuário bloqueado.' });
  assert.equal(await app.execute("return document.getElementById('btn-unblock')?.textContent"), 'Desbloquear (B)');
  assert.equal(await app.execute(`return ${politeText}`), 'Perfil carregado com 0 itens interativos.');
  assert.equal(await app.execute(`return ${assertiveText}`), 'Usuário bloqueado.');
  await confirmAction(app, 'btn-unblock', { title: 'Desbloquear Usuário', question: `Deseja desbloquear @${other.handle}?`, done: 'Usuário desbloqueado.' });
  assert.equal(await app.execute("return document.getElementById('btn-block')?.textContent"), 'Bloquear (B)');
  assert.equal((await items(app)).length, 3);
});

// The user's follows, as records of the user's own repository.
const followedBy = (network, user) => xrpc(network.accountServer, 'com.atproto.repo.listRecords',
  { query: { repo: user.did, collection: 'app.bsky.graph.follow', limit: '100' } })
  .then((answer) => answer.records.map((record) => record.value.subject));
// The list's members as the AppView shows them to `viewer`: DID → followed.
const membersSeenBy = (network, viewer, list) => xrpc(network.accountServer, 'app.bsky.graph.getList',
  { token: viewer.token, query: { list, limit: '100' } })
  .then((answer) => new Map(answer.items.map((item) => [item.subject.did, !!item.subject.viewer?.following])));
const followCreations = (front) => front.requests.filter((request) => request.nsid === 'com.atproto.repo.createRecord').length;

test('"Seguir Todos" asks with the count first: cancel follows no one, Esc stops between follows, and only those counted are followed', async (t) => {
  const network = localNetwork();
  const [user, owner, ...members] = await Promise.all(['eu', 'dona', 'm1', 'm2', 'm3', 'm4', 'novo']
    .map((prefix) => createAccount(network, prefix)));
  const [followedBefore, lateMember] = [members[3], members[4]];
  const counted = members.slice(0, 3).map((member) => member.did);
  await user.follow(followedBefore.did);
  const list = await createRecord(network, owner, 'app.bsky.graph.list',
    { name: 'Lista Grande', purpose: 'app.bsky.graph.defs#curatelist' });
  // The user and an account already followed are on the list too, and are not counted.
  for (const did of [...counted, followedBefore.did, user.did]) {
    await createRecord(network, owner, 'app.bsky.graph.listitem', { list: list.uri, subject: did });
  }
  await createRecord(network, owner, 'app.bsky.graph.starterpack', { name: 'Pacote Grande', list: list.uri });
  await until(() => membersSeenBy(network, user, list.uri), (seen) => seen.size === 5 && seen.get(followedBefore.did),
    'the AppView did not index the list in time');
  await until(() => xrpc(network.accountServer, 'app.bsky.graph.getActorStarterPacks', { token: user.token, query: { actor: owner.did } }),
    (answer) => answer.starterPacks.length === 1, 'the AppView did not index the starter pack in time');
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  const { app } = await signedInApp(t, { user, env: { LUMO_ACCOUNT_SERVER: front.url } });

  await goToProfile(app, owner.handle);
  await loaded(app, 0);
  await quiet(app);
  await app.click(await app.find('#ptab-packs'));
  await loaded(app, 1);
  const question = async (expected) => {
    await app.click(await app.find('#profile-content .btn-follow-all-pack'));
    await app.waitFor("document.getElementById('dialog-confirm')", { timeout: 30000 });
    assert.deepEqual(await app.execute(`return [document.getElementById('dialog-title').textContent,
      document.getElementById('dialog-desc').textContent];`), ['Seguir Todos', expected]);
  };

  // Cancelled: nothing is followed.
  await question('Seguir as 3 contas de "Pacote Grande"?');
  await app.click(await app.find('#dialog-cancel'));
  await app.waitFor("!document.querySelector('dialog[open]')");
  assert.equal(followCreations(front), 0);
  assert.deepEqual(await followedBy(network, user), [followedBefore.did]);

  // Esc while the first follow is under way: it ends, no other starts.
  await question('Seguir as 3 contas de "Pacote Grande"?');
  front.freeze();
  await app.click(await app.find('#dialog-confirm'));
  await until(async () => followCreations(front), (count) => count === 1, 'the first follow sent');
  await app.press('Esc');
  await app.waitFor(`${politeText} === 'Interrompendo Seguir Todos...'`);
  front.thaw();
  await app.waitFor(`${assertiveText} === 'Seguir Todos interrompido: você agora está seguindo 1 de 3 perfis do pacote "Pacote Grande".'`,
    { timeout: 30000 });
  assert.equal(followCreations(front), 1);
  const firstRun = (await followedBy(network, user)).filter((did) => did !== followedBefore.did);
  assert.equal(firstRun.length, 1);
  assert.ok(counted.includes(firstRun[0]));

  // Confirmed: the two counted then are followed, not a member added while
  // the question was open.
  await until(() => membersSeenBy(network, user, list.uri), (seen) => seen.get(firstRun[0]), 'the first follow indexed');
  await question('Seguir as 2 contas de "Pacote Grande"?');
  await createRecord(network, owner, 'app.bsky.graph.listitem', { list: list.uri, subject: lateMember.did });
  await until(() => membersSeenBy(network, user, list.uri), (seen) => seen.has(lateMember.did), 'the late member indexed');
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === 'Você agora está seguindo 2 novos perfis do pacote "Pacote Grande".'`, { timeout: 30000 });
  assert.deepEqual(new Set(await followedBy(network, user)), new Set([followedBefore.did, ...counted]));
  assert.equal(followCreations(front), 3);
});

// A 1×1 PNG.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

test('own profile: counts and only "Editar Perfil", a follower opens its profile, and the edit dialog saves texts and avatar', async (t) => {
  const network = localNetwork();
  const [me, fan] = await Promise.all([createAccount(network, 'proprio'), createAccount(network, 'fa')]);
  await me.setProfile('Eu Mesmo');
  const post = await me.post('Meu único post');
  await fan.follow(me.did);
  await until(() => profileSeenBy(network, me, me.handle), (profile) => profile.followersCount === 1 && profile.postsCount === 1,
    'the AppView did not count the follower and the post in time');
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  const { app, configHome } = await signedInApp(t, { user: me, env: { LUMO_ACCOUNT_SERVER: front.url } });

  await app.press('Alt+3');
  await loaded(app, 1);
  assert.equal(await heading(app), `Eu Mesmo (@${me.handle})`);
  assert.equal(await app.execute("return document.querySelector('.profile-counts').textContent"), '1 Seguidores | 0 Seguindo | 1 Posts');
  assert.deepEqual(await actions(app), [['btn-edit-profile', 'Editar Perfil', 'Editar Perfil']]);
  assert.equal((await focused(app)).uri, post.uri);

  // The followers view: nothing to report on one's own profile; Enter on the
  // follower opens the follower's profile in its posts view.
  await quiet(app);
  await app.press('Ctrl+7');
  await loaded(app, 1);
  await app.press('Alt+d');
  await app.waitFor(`${assertiveText} === 'Nenhum perfil focado para denunciar.'`);
  await quiet(app);
  await app.press('Enter');
  await loaded(app, 0);
  assert.deepEqual(await inPage(app, 'return [state.currentTab, state.currentHandle, state.profileTabMode];'),
    ['profile', fan.handle, 'posts']);
  assert.deepEqual(await selectedSubTabs(app), [['ptab-posts', 0]]);
  assert.equal((await actions(app))[0][0], 'btn-follow');

  await quiet(app);
  await app.press('Alt+3');
  await loaded(app, 1);
  await app.click(await app.find('#btn-edit-profile'));
  await app.waitFor("document.getElementById('edit-profile-modal').open");
  assert.deepEqual(await app.execute(`return [document.getElementById('edit-profile-name').value,
    document.getElementById('edit-profile-desc').value];`), ['Eu Mesmo', '']);

  await app.execute(`document.getElementById('edit-profile-name').value = 'Eu Editado';
    document.getElementById('edit-profile-desc').value = 'Nova bio\\ncom duas linhas';`);
  const avatar = path.join(configHome, 'avatar.png');
  writeFileSync(avatar, PIXEL);
  await app.type(await app.find('#edit-profile-avatar'), avatar);

  // A refused upload is said in plain words; the dialog stays open with
  // what the user typed and chose.
  let refuseUpload = true;
  front.refuse(({ nsid }) => refuseUpload && nsid === 'com.atproto.repo.uploadBlob');
  await app.click(await app.find('#edit-profile-form button[type="submit"]'));
  await app.waitFor(`${assertiveText} === 'Erro ao atualizar perfil: O servidor falhou. Tente de novo mais tarde.'`,
    { timeout: 30000, what: 'the refused upload' });
  assert.deepEqual(await app.execute(`return [document.getElementById('edit-profile-modal').open,
    document.getElementById('edit-profile-name').value, document.getElementById('edit-profile-avatar').files.length];`),
  [true, 'Eu Editado', 1]);

  // The page hands the chosen file over as its content.
  await app.execute(`const handler = window.webkit.messageHandlers.lumo;
    const real = handler.postMessage.bind(handler);
    window.__handler = handler;  // held, so the replaced method stays
    window.__uploads = [];
    handler.postMessage = (message) => {
      if (message.method.startsWith('UploadProfile')) window.__uploads.push([message.method, ...message.args]);
      return real(message);
    };`);
  refuseUpload = false;
  await quiet(app);
  await app.click(await app.find('#edit-profile-name'));
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Perfil atualizado com sucesso no servidor!'`, { timeout: 30000 });
  assert.equal(await app.execute("return document.getElementById('edit-profile-modal').open"), false);
  await loaded(app, 1);
  assert.equal(await heading(app), `Eu Editado (@${me.handle})`);

  assert.deepEqual(await app.execute('return window.__uploads'),
    [['UploadProfileAvatar', `data:image/png;base64,${PIXEL.toString('base64')}`]]);
  const { value: record } = await xrpc(network.accountServer, 'com.atproto.repo.getRecord',
    { query: { repo: me.did, collection: 'app.bsky.actor.profile', rkey: 'self' } });
  assert.deepEqual([record.displayName, record.description, record.avatar?.$type], ['Eu Editado', 'Nova bio\ncom duas linhas', 'blob']);
  assert.match(record.avatar.mimeType, /^image\//);
});

test('a profile that blocks the user shows the banner; a name with markup stays text', async (t) => {
  const network = localNetwork();
  const [user, blocker] = await Promise.all([createAccount(network, 'bloqueado'), createAccount(network, 'bloqueador')]);
  const name = '<img src=x onerror="window.__ran = true"><b>Mau</b>';
  await blocker.setProfile(name);
  await createRecord(network, blocker, 'app.bsky.graph.block', { subject: user.did });
  await until(() => profileSeenBy(network, user, blocker.handle), (profile) => profile.viewer?.blockedBy === true,
    'the AppView did not index the block in time');
  const { app } = await signedInApp(t, { user });

  await recordSpeech(app);
  await goToProfile(app, blocker.handle);
  await loaded(app, 0);
  assert.deepEqual(await app.execute(`const header = document.querySelector('#profile-card .profile-header');
    return [header.firstElementChild.className, header.firstElementChild.textContent, header.querySelector('h3').textContent,
      header.querySelectorAll('img, b').length, window.__ran ?? false, header === document.activeElement];`),
  ['blocked-banner', 'Este usuário bloqueou você.', `${name} (@${blocker.handle})`, 0, false, true]);
  assert.ok(!(await spoken(app)).some((text) => text.startsWith('Erro')), JSON.stringify(await spoken(app)));
});
