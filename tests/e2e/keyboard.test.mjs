// The key handler in the real window: tabs and their memory, the help
// dialog, dark mode, hiding replies, saved feeds, the profile picker and
// the two list dialogs. Keys are pressed through WebDriver actions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { AppSession } from './lib/webdriver.mjs';
import { freshConfigHome, localNetwork } from './lib/fixtures.mjs';
import { createAccount } from './lib/accounts.mjs';
import { assertiveText, focused, inPage, politeText, signedInApp, timelineItems } from './lib/session.mjs';

const isOpen = (id) => `document.getElementById('${id}').open`;
const feedIdle = "document.getElementById('feed-items').getAttribute('aria-busy') === 'false'";
const focusUri = (app, uri) => app.execute(`[...document.querySelectorAll('#feed-items > .post-item')]
  .find((each) => each.getAttribute('data-uri') === arguments[0]).focus();`, uri);

test('before a session no key does anything', async (t) => {
  const network = localNetwork();
  const app = await AppSession.start({ env: { XDG_CONFIG_HOME: freshConfigHome(), LUMO_ACCOUNT_SERVER: network.accountServer } });
  t.after(() => app.quit());
  await app.waitFor(`${politeText} === 'Pronto para login.'`);
  await app.execute("document.body.focus()");
  await app.press('Alt+F1', 'F5', 'Ctrl+Shift+E', 'Alt+2', 'j');
  await sleep(300);
  assert.equal(await app.execute(`return ${isOpen('help-modal')}`), false);
  assert.equal(await app.execute("return document.body.classList.contains('dark-mode')"), false);
  assert.equal(await app.execute(`return ${politeText}`), 'Pronto para login.');
  assert.equal(await app.execute("return document.getElementById('main-nav').classList.contains('hidden')"), true);
});

test('tab switching keeps each tab\'s list and focused item', async (t) => {
  const { app, network } = await signedInApp(t);
  await app.press('j', 'j');
  const timelineFocus = (await focused(app)).uri;
  await app.execute("window.__firstItem = document.querySelector('#feed-items > .post-item');");

  await app.press('Alt+6');
  assert.equal(await app.waitFor(`${politeText} === '1 posts salvos carregados.' && ${politeText}`), '1 posts salvos carregados.');
  assert.equal((await focused(app)).uri, network.posts.bobHello.uri);
  assert.equal(await app.execute("return document.getElementById('tab-saved').getAttribute('aria-selected')"), 'true');
  assert.equal(await app.execute("return document.getElementById('panel-timeline').classList.contains('hidden')"), true);

  await app.press('Alt+1');
  const count = (await timelineItems(app)).length;
  assert.equal(await app.execute(`return ${politeText}`), `Timeline: ${count} itens.`);
  assert.equal((await focused(app)).uri, timelineFocus);
  assert.equal(await inPage(app, 'return shownList().focusedIndex;'), 2);
  // The same elements: no new load.
  assert.equal(await app.execute("return window.__firstItem === document.querySelector('#feed-items > .post-item');"), true);

  // Entering the saved tab again reloads it.
  await app.execute(`document.getElementById('a11y-announcer').textContent = '';`);
  await app.press('Alt+6');
  await app.waitFor(`${politeText} === '1 posts salvos carregados.'`);
});

test('a load that ends after its tab was left writes into that tab\'s own list', async (t) => {
  const { app } = await signedInApp(t);
  const outcome = await inPage(app, `
    const { switchTab } = await import('./core/tabs.js');
    const { loadSavedPosts } = await import('./tabs/saved.js');
    switchTab('saved');
    await new Promise((resolve) => setTimeout(resolve, 0));
    const loading = loadSavedPosts();
    switchTab('timeline');
    const timelineList = shownList().items;
    await loading;
    return { same: shownList().items === timelineList, timelineCount: shownList().items.length,
      savedCount: lists.saved.items.length,
      savedUris: lists.saved.items.map((item) => item.getAttribute('data-uri')) };`);
  assert.equal(outcome.same, true);
  assert.ok(outcome.timelineCount > 1);
  assert.equal(outcome.savedCount, 1);
});

test('Alt+F1 opens and closes the help with its texts; Esc closes it too', async (t) => {
  const { app } = await signedInApp(t);
  await app.press('Alt+F1');
  assert.equal(await app.execute(`return ${isOpen('help-modal')}`), true);
  assert.equal(await app.execute(`return ${assertiveText}`), 'Menu de Ajuda aberto. Pressione Esc para fechar.');
  assert.equal((await focused(app)).id, 'help-shortcuts-list');
  const help = await app.execute(`const list = document.getElementById('help-shortcuts-list');
    return { headings: [...list.querySelectorAll('.shortcuts-section h3')].map((h) => h.textContent),
      rows: [...list.querySelectorAll('tr')].map((row) => [row.cells[0].textContent, row.cells[1].textContent]),
      bold: [...list.querySelectorAll('td strong')].map((b) => b.textContent) };`);
  assert.deepEqual(help.headings, [
    'Navegação Principal (Abas e Feeds)', 'Ações Globais e do Sistema', 'Navegação na Lista de Posts (Timeline e Perfis)',
    'Interação com Publicações (Post focado)', 'Ações em Perfis, DMs e Moderação',
  ]);
  assert.equal(help.rows.length, 87);
  assert.deepEqual(help.rows.filter(([keys]) => keys === 'Esc').map(([, what]) => what), [
    'Fechar modais abertos ou voltar à lista de conversas em DMs',
    'Interromper o Seguir Todos de um pacote inicial em andamento',
    'Interromper a leitura do texto das imagens',
    '(No compositor) Fechar; com algo escrito, pergunta Salvar como rascunho?',
    '(Em Rascunhos) Fechar a lista de rascunhos',
    '(No Visualizador de imagens) Fechar o visualizador',
  ]);
  const rows = new Map(help.rows);
  assert.equal(rows.get('Alt + 1'), 'Ir para a aba Timeline');
  assert.equal(rows.get('Ctrl + F / Alt + 7'), 'Ir para a aba Busca e focar no campo de pesquisa');
  assert.equal(rows.get('Ctrl + 1 a 8'), '(Na aba Perfil) Alternar entre sub-abas (Posts, Respostas, Mídia, Curtidas, Listas, Pacotes, Seguidores, Seguindo)');
  assert.equal(rows.get('Alt + Shift + 1 a 9'), 'Selecionar Feeds salvos (do 1º ao 9º) na Timeline');
  assert.equal(rows.get('. (Ponto)'), 'Voltar o foco para o primeiro post no topo da lista');
  assert.equal(rows.get('Ctrl + Shift + E'), 'Alternar entre Modo Escuro e Modo Claro');
  assert.equal(rows.get('Ctrl + Shift + Q'), 'Sair da conta (pede confirmação)');
  assert.equal(rows.get('Setas / Enter'), 'Navegar e selecionar itens em listas, menus e modais');
  assert.equal(rows.get('Alt + Seta Abaixo'), '(Na Árvore de Diálogo) Ir para o próximo post do mesmo nível');
  assert.equal(rows.get('Ctrl + Shift + S'), 'Ligar ou desligar todos os Sons');
  assert.equal(rows.get('Shift + N'), 'Abrir a lista de Rascunhos (publicações guardadas para depois)');
  assert.equal(rows.get('X / Delete'), '(Em Rascunhos) Excluir o rascunho (pede confirmação)');
  // I acts on a post in a list, and on the picture in the viewer.
  assert.deepEqual(help.rows.filter(([keys]) => keys === 'I').map(([, what]) => what), [
    'Ler o texto escrito nas imagens do post focado, lido neste computador (Esc interrompe)',
    '(No Visualizador de imagens) Ligar ou desligar as cores invertidas',
  ]);
  assert.equal(rows.get('D'), 'Ouvir por inteiro cada descrição das imagens e do vídeo do post focado, uma após a outra');
  assert.equal(rows.get('Z'), 'Abrir as imagens do post focado no Visualizador de imagens, em tamanho real');
  assert.equal(rows.get('+ / -'), '(No Visualizador de imagens) Ampliar ou reduzir');
  assert.equal(rows.get('Shift + U'), 'Ir para o item mais antigo ainda não lido (logo acima de onde você parou); . volta ao topo');
  assert.equal(rows.get('Tab / Enter'), 'Em Configurações, Leitura dos itens: Tab passa pelo modelo de cada tipo de item, '
    + 'seu botão Restaurar padrão e sua prévia; Enter num modelo salva todos');
  // Keys that work have a row, drawn from the same table the handler reads.
  assert.equal(rows.get('Alt + L / Alt + 9'), 'Ir para a aba Listas');
  for (const keys of ['Alt + H', 'Shift + M', 'Shift + F']) assert.ok(rows.has(keys), `no help row for ${keys}`);
  assert.ok(help.bold.includes('Menu de Ajuda') && help.bold.includes('Seguindo'));

  await app.press('Alt+F1');
  assert.equal(await app.execute(`return ${isOpen('help-modal')}`), false);
  await app.waitFor(`${politeText} === 'Menu de Ajuda fechado.'`);

  await app.press('Alt+F1');
  await app.execute(`document.getElementById('a11y-announcer').textContent = '';`);
  await app.press('Esc');
  assert.equal(await app.execute(`return ${isOpen('help-modal')}`), false);
  await app.waitFor(`${politeText} === 'Menu de Ajuda fechado.'`);
});

test('Ctrl+Shift+E switches dark mode and keeps the choice across a restart', async (t) => {
  const { app, configHome, network } = await signedInApp(t, { remember: true });
  await app.press('Ctrl+Shift+E');
  assert.equal(await app.execute(`return ${assertiveText}`), 'Modo Escuro ativado');
  assert.deepEqual(await app.execute("return [document.body.classList.contains('dark-mode'), localStorage.getItem('darkMode')]"), [true, 'true']);
  await app.quit();

  const again = await AppSession.start({ env: { XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: network.accountServer } });
  t.after(() => again.quit());
  await again.waitFor(`${politeText}.startsWith('Feed carregado com ')`, { timeout: 30000 });
  assert.equal(await again.execute("return document.body.classList.contains('dark-mode')"), true);
  await again.press('Ctrl+Shift+E');
  assert.equal(await again.execute(`return ${assertiveText}`), 'Modo Claro ativado');
  assert.equal(await again.execute("return localStorage.getItem('darkMode')"), 'false');
});

test('Alt+R hides replies and shows them again', async (t) => {
  const { app, network } = await signedInApp(t);
  await app.press('Alt+R');
  const spoken = await app.waitFor(`${politeText}.startsWith('Feed carregado com ') && ${politeText}`);
  assert.match(spoken, /^Feed carregado com \d+ posts\. Respostas ocultas\.$/);
  const hidden = new Set((await timelineItems(app)).map((item) => item.uri));
  for (const name of ['threadReply1', 'threadReply2', 'threadReplySibling', 'replyToBlocked']) {
    assert.ok(!hidden.has(network.posts[name].uri), `${name} is hidden`);
  }
  assert.ok(hidden.has(network.posts.threadRoot.uri));

  await app.press('Alt+R');
  await app.waitFor(`${politeText}.startsWith('Feed carregado com ') && !${politeText}.includes('ocultas')`);
  const shown = new Set((await timelineItems(app)).map((item) => item.uri));
  assert.ok(shown.has(network.posts.threadReply1.uri));
});

test('Alt+Shift+digit chooses a saved feed; Alt+Shift+0 the home timeline', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'feeds');
  await user.follow(network.accounts.find((a) => a.handle === 'alice.test').did);
  await user.setSavedFeeds([network.feedGenerators.demo.uri]);
  const { app } = await signedInApp(t, { user });
  const home = new Set((await timelineItems(app)).map((item) => item.uri));

  await app.press('Alt+Shift+2');
  assert.equal(await app.execute(`return ${politeText}`), 'Nenhum feed salvo no atalho Alt+Shift+2');

  await app.press('Alt+Shift+1');
  await app.waitFor(`${politeText}.startsWith('Feed carregado com ')`);
  const feed = (await timelineItems(app)).map((item) => item.uri);
  assert.deepEqual(new Set(feed), new Set(network.feedGenerators.demo.posts));
  assert.equal(await inPage(app, 'return state.currentFeedUri;'), network.feedGenerators.demo.uri);

  await app.press('Alt+Shift+0');
  await app.waitFor(`${politeText}.startsWith('Feed carregado com ')`);
  assert.deepEqual(new Set((await timelineItems(app)).map((item) => item.uri)), home);
});

test('F5 and Shift+E reload the tab keeping the focused item', async (t) => {
  const { app } = await signedInApp(t);
  await app.press('j', 'j', 'j');
  const before = (await focused(app)).uri;
  for (const key of ['F5', 'Shift+E']) {
    await app.execute("window.__firstItem = document.querySelector('#feed-items > .post-item');");
    await app.press(key);
    await app.waitFor(`${politeText}.startsWith('Feed carregado com ') && window.__firstItem !== document.querySelector('#feed-items > .post-item')`);
    assert.equal((await focused(app)).uri, before, `after ${key}`);
  }
});

test('in a text field only the first table acts; Ctrl+F and Alt+S change tabs', async (t) => {
  const { app } = await signedInApp(t);
  await app.press('Ctrl+f');
  assert.equal((await focused(app)).id, 'search-input');
  assert.equal(await inPage(app, 'return state.currentTab;'), 'search');
  await app.press('j', 'k', 'Alt+1');
  assert.equal(await app.execute("return document.getElementById('search-input').value"), 'jk');
  assert.equal(await inPage(app, 'return state.currentTab;'), 'search');
  await app.press('Alt+F1');
  assert.equal(await app.execute(`return ${isOpen('help-modal')}`), true);
  await app.press('Alt+F1');
  await app.execute('document.body.focus()');
  await app.press('Alt+S');
  assert.equal(await inPage(app, 'return state.currentTab;'), 'settings');
  await app.press('Alt+L');
  assert.equal(await inPage(app, 'return state.currentTab;'), 'lists');
});

test('P with several handles opens the picker; arrows move and Enter opens the profile', async (t) => {
  const { app, network } = await signedInApp(t);
  await focusUri(app, network.posts.quote.uri);
  await app.press('p');
  assert.equal(await app.execute(`return ${isOpen('profile-picker-modal')}`), true);
  assert.equal(await app.execute(`return ${politeText}`), 'Múltiplos perfis encontrados. Use as setas para selecionar.');
  const picker = () => app.execute(`return [...document.querySelectorAll('#profile-picker-list button')]
    .map((b) => [b.textContent, b.getAttribute('tabindex'), b === document.activeElement]);`);
  assert.deepEqual(await picker(), [['@bob.test', '0', true], ['@alice.test', '-1', false]]);
  await app.press('Down');
  assert.deepEqual(await picker(), [['@bob.test', '-1', false], ['@alice.test', '0', true]]);
  await app.press('Down');
  assert.deepEqual(await picker(), [['@bob.test', '0', true], ['@alice.test', '-1', false]]);
  await app.press('Up', 'Enter');
  assert.equal(await app.execute(`return ${isOpen('profile-picker-modal')}`), false);
  assert.deepEqual(await inPage(app, 'return [state.currentTab, state.currentHandle, state.profileTabMode];'),
    ['profile', 'alice.test', 'posts']);

  // One handle: straight to the profile.
  await app.press('Alt+1');
  await focusUri(app, network.posts.bobHello.uri);
  await app.press('p');
  assert.deepEqual(await inPage(app, 'return [state.currentTab, state.currentHandle];'), ['profile', 'bob.test']);
});

test('E and Shift+R show posts in the dialog, J moves inside it, and closing returns the focus', async (t) => {
  const { app, network } = await signedInApp(t);
  for (const [key, title] of [['e', 'Árvore de Diálogo'], ['Shift+R', 'Respostas']]) {
    await focusUri(app, network.posts.threadRoot.uri);
    const listBefore = await inPage(app, 'return shownList().items.length;');
    await app.press(key);
    await app.waitFor(isOpen('posts-list-modal'));
    assert.equal(await app.execute("return document.getElementById('posts-list-title').textContent"), title);
    const spoken = await app.execute(`return ${assertiveText}`);
    assert.match(spoken, new RegExp(`^Modal aberto: ${title}\\. (\\d+) publicações exibidas\\. Use J e K para navegar entre os posts, e Esc para fechar\\.$`));
    const inDialog = await app.execute("return [...document.querySelectorAll('#posts-list-container > .post-item')].map((i) => i.getAttribute('data-uri'));");
    assert.ok(inDialog.includes(network.posts.threadReply1.uri), `${title} lists the replies`);
    assert.equal((await focused(app)).uri, inDialog[0]);
    await app.press('j');
    assert.equal((await focused(app)).uri, inDialog[1]);
    await app.press('Esc');
    await app.waitFor(`!${isOpen('posts-list-modal')} && document.activeElement.getAttribute('data-uri') === arguments[0]`.replace('arguments[0]', JSON.stringify(network.posts.threadRoot.uri)));
    assert.equal(await app.execute(`return ${politeText}`), 'Modal fechado.');
    assert.equal(await inPage(app, 'return shownList().items.length;'), listBefore);
  }
});

test('Shift+L and Shift+T list the likers and reposters', async (t) => {
  const { app, network } = await signedInApp(t);
  const cases = [
    ['Shift+L', 'threadRoot', 'Curtidas', ['bob.test', 'carol.test', 'mallory.test']],
    ['Shift+T', 'repostedByBob', 'Reposts', ['bob.test']],
  ];
  for (const [key, post, title, handles] of cases) {
    await focusUri(app, network.posts[post].uri);
    await app.press(key);
    await app.waitFor(isOpen('profiles-list-modal'));
    assert.equal(await app.execute(`return ${assertiveText}`), `Modal aberto: ${title}. ${handles.length} perfis exibidos. `
      + 'Use J e K ou setas para navegar, Enter para abrir, e Esc para fechar.');
    const listed = await app.execute(`return [...document.querySelectorAll('#profiles-list-container .profile-list-item')]
      .map((item) => item.getAttribute('aria-label'));`);
    assert.deepEqual(listed.map((label) => label.split(', @')[1]).sort(), handles);
    await app.waitFor("document.activeElement.classList.contains('profile-list-item')");
    if (handles.length > 1) {
      await app.press('j');
      assert.equal(await app.execute("return document.activeElement.getAttribute('aria-label')"), listed[1]);
      await app.press('k');
      assert.equal(await app.execute("return document.activeElement.getAttribute('aria-label')"), listed[0]);
    }
    await app.press('Esc');
    await app.waitFor(`!${isOpen('profiles-list-modal')}`);
  }
});

// The text on the X clipboard of the test's display.
const clipboard = () => execFileSync('/usr/bin/python3', [path.join(import.meta.dirname, 'lib/clipboard.py')], { encoding: 'utf8' });

test('Alt+C copies the post\'s web address (from the web-app setting) and Shift+C its text', async (t) => {
  const { app, network } = await signedInApp(t, { env: { LUMO_WEB_APP: 'https://web.lumo.test' } });
  const post = network.posts.linkCard;
  await focusUri(app, post.uri);
  await app.press('Alt+C');
  assert.equal(await app.execute(`return ${assertiveText}`), 'URL do post copiada.');
  assert.equal(clipboard(), `https://web.lumo.test/profile/alice.test/post/${post.uri.split('/').pop()}`);
  await app.press('Shift+C');
  assert.equal(await app.execute(`return ${assertiveText}`), 'Texto copiado.');
  assert.equal(clipboard(), 'Leia este artigo: https://example.com/artigo');
});

test('N and R open the composer; Ctrl+Enter publishes the reply, Esc closes with the focus back', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'replies');
  const own = await user.post('Uma postagem para responder.');
  await user.waitForTimeline([own.uri]);
  const { app } = await signedInApp(t, { user });
  assert.equal((await focused(app)).uri, own.uri);
  await app.press('r');
  assert.equal(await app.execute(`return ${isOpen('compose-modal')}`), true);
  assert.deepEqual(await inPage(app, 'return [state.composeMode, state.composeTarget.uri];'), ['reply', own.uri]);
  assert.equal((await focused(app)).id, 'post-text');
  await app.type(await app.find('#post-text'), 'Resposta de teste');
  await app.press('Ctrl+Enter');
  await app.waitFor(`${assertiveText} === 'Publicado com sucesso.'`);
  await app.waitFor(`!${isOpen('compose-modal')}`);
  // The reply is on the network, answering the focused post.
  const records = await fetch(`${network.accountServer}/xrpc/com.atproto.repo.listRecords?repo=${user.did}&collection=app.bsky.feed.post`)
    .then((answer) => answer.json());
  const reply = records.records.find((record) => record.value.text === 'Resposta de teste');
  assert.equal(reply?.value.reply.parent.uri, own.uri);
  assert.equal(reply?.value.reply.root.uri, own.uri);
  await app.waitFor(`${feedIdle} && document.activeElement?.getAttribute('data-uri') === ${JSON.stringify(own.uri)}`);

  await app.press('n');
  assert.equal(await app.execute(`return ${isOpen('compose-modal')}`), true);
  assert.equal(await inPage(app, 'return state.composeMode;'), 'post');
  assert.equal(await app.execute("return document.getElementById('post-form-title').textContent"), 'Criar Nova Publicação');
  // A reload ending while the dialog is open replaces the post it was opened
  // from: the text keeps the focus, and closing returns it to the same post.
  await inPage(app, "(await import('./core/tabs.js')).reloadCurrentTab();");
  await app.waitFor(feedIdle);
  assert.equal((await focused(app)).id, 'post-text');
  await closeComposerAndExpectFocusOn(app, own.uri);

  // Opened while a reload has emptied the list: closing focuses the post
  // that the reload kept focused.
  await inPage(app, `const [{ reloadCurrentTab }, { openComposer }] =
      await Promise.all([import('./core/tabs.js'), import('./posts/composer.js')]);
    reloadCurrentTab();
    openComposer('post');`);
  await app.waitFor(feedIdle);
  await closeComposerAndExpectFocusOn(app, own.uri);
});

async function closeComposerAndExpectFocusOn(app, uri) {
  await app.press('Esc');
  // The focus returns once the dialog's close event has been handled.
  await app.waitFor(`!${isOpen('compose-modal')} && document.activeElement?.classList.contains('post-item')`);
  assert.equal((await focused(app)).uri, uri);
}

test('action keys speak their outcome, the services\' refusals included', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'keys');
  // Pinning changes the profile record, which a new account lacks.
  await user.setProfile('Teclas');
  const own = await user.post('Uma postagem para as teclas.');
  await user.waitForTimeline([own.uri]);
  const { app } = await signedInApp(t, { user });
  assert.equal((await focused(app)).uri, own.uri);

  // keys, what answers a dialog (null: none opens), the final spoken text
  const cases = [
    [['Shift+M'], null, 'Thread mutada com sucesso.'],
    [['Alt+H'], null, 'Resposta ocultada com sucesso.'],
    [['Shift+F'], null, 'Publicação fixada com sucesso.'],
    // The account server refuses a mute of oneself; a block of oneself it takes.
    [['m'], 'confirm', 'Erro ao silenciar: Actor cannot mute themselves'],
    [['b'], 'confirm', `Usuário @${user.handle} bloqueado.`],
    [['Alt+D'], 'Spam evidente', 'Denúncia de post enviada com sucesso.'],
    // A conversation with oneself alone: the chat service refuses it.
    [['Ctrl+Shift+D'], null, 'Erro ao abrir chat: a conversation needs a member besides the caller'],
    [['Shift+O'], null, null],
  ];
  for (const [keys, answer, spoken] of cases) {
    await app.execute("document.getElementById('a11y-assertive').textContent = ''; document.getElementById('a11y-announcer').textContent = '';");
    await app.press(...keys);
    if (answer === 'confirm') {
      await app.waitFor("document.activeElement?.id === 'dialog-confirm'");
      await app.press('Enter');
    } else if (answer !== null) {
      await app.waitFor("document.activeElement?.id === 'dialog-input'");
      await app.type(await app.find('#dialog-input'), answer);
      await app.press('Enter');
    }
    if (spoken === null) {
      assert.equal(await app.waitFor(politeText), 'Este post não possui uma citação (quote).');
    } else {
      assert.equal(await app.waitFor(assertiveText, { what: keys.join(' ') }), spoken, keys.join(' '));
    }
  }
});

test('Alt+1 to Alt+9 choose the nine tabs; Alt+3 shows the user\'s own profile', async (t) => {
  const { app } = await signedInApp(t);
  const tabs = ['timeline', 'notifications', 'profile', 'chat', 'feeds', 'saved', 'search', 'settings', 'lists'];
  await inPage(app, "state.currentHandle = 'bob.test'; state.profileTabMode = 'likes';");
  for (const [i, tab] of tabs.entries()) {
    await app.execute('document.body.focus()');
    await app.press(`Alt+${i + 1}`);
    const shown = await app.execute(`return {
      current: [...document.querySelectorAll('[role=tab][id^=tab-]')].filter((b) => b.getAttribute('aria-selected') === 'true').map((b) => b.id),
      panels: [...document.querySelectorAll('[role=tabpanel]')].filter((p) => !p.classList.contains('hidden')).map((p) => p.id) };`);
    assert.deepEqual(shown, { current: [`tab-${tab}`], panels: [`panel-${tab}`] }, `Alt+${i + 1}`);
    assert.equal(await inPage(app, 'return state.currentTab;'), tab);
    if (tab === 'profile') {
      assert.deepEqual(await inPage(app, 'return [state.currentHandle, state.profileTabMode];'), ['alice.test', 'posts']);
    }
  }
});
