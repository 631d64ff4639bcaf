// The post items in the real window: each item's spoken summary for the
// seeded posts, hostile text rendered as text, the muted-word cover, and
// the actions' buttons.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertiveText, inPage, politeText, recordSpeech, signedInApp, spoken } from './lib/session.mjs';
import { createAccount } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import { localNetwork } from './lib/fixtures.mjs';

const MONTHS = ['janeiro', 'fevereiro', 'março', 'abril', 'maio', 'junho', 'julho', 'agosto',
  'setembro', 'outubro', 'novembro', 'dezembro'];
// The exact date as spoken, in UTC (the app runs with TZ=UTC here).
function spokenDate(iso) {
  const d = new Date(iso);
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getUTCDate()} de ${MONTHS[d.getUTCMonth()]} de ${d.getUTCFullYear()} às ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}`;
}

const exactDates = async (app) => inPage(app, "state.dateFormat = 'exact';");

function itemOf(app, uri) {
  return app.execute(`const item = [...document.querySelectorAll('#feed-items > .post-item')]
      .find((each) => each.getAttribute('data-uri') === arguments[0]);
    return item ? { label: item.getAttribute('aria-label'), createdAt: item.getAttribute('data-created-at'),
      classes: item.className, buttons: [...item.querySelectorAll('footer button')].map((b) => b.className) } : null;`, uri);
}

test('each seeded post speaks its summary', async (t) => {
  const { app, network } = await signedInApp(t, { env: { TZ: 'UTC' }, before: exactDates });
  // {D} stands for the post's date.
  const cases = [
    ['threadReply1', 'Em resposta a @alice.test: Bob Barbosa, {D}: O da esquina, sem dúvida. : Respostas: 1, Reposts: 0, Curtidas: 0'],
    // The root's author is alice, whose handle is also the profile handle
    // of the session: the root is not named.
    ['threadReply2', 'Em resposta a @bob.test: carol.test, {D}: Discordo: o da praça é melhor. : Respostas: 0, Reposts: 0, Curtidas: 0'],
    ['repostedByBob', 'Repostado por Bob Barbosa: Alice Andrade, {D}: Esta postagem foi repostada pelo Bob. : Respostas: 0, Reposts: 1, Curtidas: 1'],
    ['imagesWithAlt', 'Alice Andrade, {D}: Uma foto com texto alternativo. [1 imagem: Um degradê azul com uma faixa escura no meio.] : Respostas: 0, Reposts: 0, Curtidas: 1'],
    ['imagesWithoutAlt', 'Bob Barbosa, {D}: Uma foto sem texto alternativo. [1 imagem, 1 sem descrição] : Respostas: 0, Reposts: 0, Curtidas: 0'],
    ['imagesFour', 'Alice Andrade, {D}: Quatro fotos de uma vez. [4 imagens, 1 sem descrição: Vermelho | Verde | Amarelo] : Respostas: 0, Reposts: 0, Curtidas: 0'],
    ['linkCard', 'Alice Andrade, {D}: Leia este artigo: https://example.com/artigo Thumbnail: Um artigo de exemplo - A descrição do cartão de link, com acentuação e "aspas". : Respostas: 0, Reposts: 0, Curtidas: 0'],
    ['richText', 'Alice Andrade, {D}: Olá @bob.test! Veja https://example.com/ola e siga #lumo ✨ URL do link: https://example.com/ola : Respostas: 0, Reposts: 0, Curtidas: 0'],
    ['quote', 'Bob Barbosa, {D}: Citando a Alice: vale a leitura. Citando alice.test: Olá! Esta é a primeira postagem da Alice no Lumo. : Respostas: 0, Reposts: 0, Curtidas: 0'],
    ['quoteWithImage', 'carol.test, {D}: Citação com foto. [1 imagem: Um quadrado verde-água.] Citando alice.test: Início de uma conversa: qual é o melhor café da cidade? : Respostas: 0, Reposts: 0, Curtidas: 0'],
    ['hostileScript', 'Mallory <img src=x onerror=alert(1)></script> "q" \'q\' & co, {D}: </script><script>alert(2)</script> : Respostas: 0, Reposts: 0, Curtidas: 0'],
  ];
  for (const [name, expected] of cases) {
    const item = await itemOf(app, network.posts[name].uri);
    assert.ok(item, `${name} is listed`);
    assert.equal(item.label, expected.replace('{D}', spokenDate(item.createdAt)), name);
  }
  // A reply whose parent was not listed before it gets the parent first.
  const reply = await itemOf(app, network.posts.threadReply2.uri);
  assert.match(reply.classes, /thread-child/);
});

test('a reply in a thread started by someone else names the thread\'s author', async (t) => {
  const { app, network } = await signedInApp(t, { handle: 'bob.test', env: { TZ: 'UTC' }, before: exactDates });
  const item = await itemOf(app, network.posts.threadReply2.uri);
  assert.equal(item.label, `Em resposta a @bob.test na thread de @alice.test: carol.test, ${spokenDate(item.createdAt)}: `
    + 'Discordo: o da praça é melhor. : Respostas: 0, Reposts: 0, Curtidas: 0');
  const shown = await app.execute(`return [...document.querySelectorAll('#feed-items > .post-item')]
    .find((each) => each.getAttribute('data-uri') === arguments[0]).querySelector('.reply-context').textContent;`,
  network.posts.threadReply2.uri);
  assert.equal(shown, 'Em resposta a @bob.test (thread de @alice.test):');
});

test('hostile names and texts render as text: nothing runs, nothing is injected, the window stays', async (t) => {
  const { app, network } = await signedInApp(t);
  const seen = await app.execute(`
    const feed = document.getElementById('feed-items');
    const byUri = (uri) => [...feed.children].find((item) => item.getAttribute('data-uri') === uri);
    return {
      scripts: feed.querySelectorAll('script').length,
      handlers: [...feed.querySelectorAll('*')].filter((node) =>
        [...node.attributes].some((a) => a.name.startsWith('on'))).length,
      images: [...feed.querySelectorAll('img')].map((img) => img.getAttribute('src')),
      javascriptLinks: [...feed.querySelectorAll('a')].filter((a) => !/^https?:/.test(a.getAttribute('href'))).length,
      hostileText: byUri(arguments[0])?.querySelector('.post-content p').textContent,
      hostileName: byUri(arguments[0])?.querySelector('.post-header strong').textContent,
      hostileLink: byUri(arguments[1])?.querySelector('.post-content p').innerHTML,
      alerted: window.__alerted === true,
    };`, network.posts.hostileText.uri, network.posts.hostileLink.uri);
  assert.equal(seen.scripts, 0);
  assert.equal(seen.handlers, 0);
  assert.ok(seen.images.every((src) => src.startsWith(network.appView + '/img/')), `images: ${seen.images}`);
  assert.equal(seen.javascriptLinks, 0);
  assert.equal(seen.hostileText,
    `<img src=x onerror=alert(1)> </script><script>alert(2)</script> "aspas duplas" 'aspas simples' &amp; & &lt;b&gt; fim`);
  assert.equal(seen.hostileName, `Mallory <img src=x onerror=alert(1)></script> "q" 'q' & co`);
  assert.equal(seen.hostileLink, 'Clique aqui para ver &amp; "comentar"');
  assert.equal(await app.url(), 'lumo://app/index.html');
});

test('a post holding a muted word is covered, and speaks its cover, until shown', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'mute');
  const hidden = await user.post('Sem SPOILERS do filme, prometo.');
  const visible = await user.post('Uma postagem qualquer.');
  await user.setMutedWords(['nada', 'spoiler', 'filme']);
  await user.waitForTimeline([hidden.uri, visible.uri]);

  const { app } = await signedInApp(t, { user });
  const look = (uri) => app.execute(`
    const item = [...document.querySelectorAll('#feed-items > .post-item')].find((each) => each.getAttribute('data-uri') === arguments[0]);
    const warning = item.querySelector('.muted-warning');
    const content = item.querySelector('.muted-content');
    return {
      warning: warning ? warning.querySelector('p').textContent : null,
      warningShown: warning ? !warning.classList.contains('hidden') : false,
      contentShown: content ? !content.classList.contains('hidden') : true,
      label: item.getAttribute('aria-label'),
    };`, uri);
  const covered = await look(hidden.uri);
  assert.equal(covered.warning, 'Post ocultado por conter uma palavra silenciada (spoiler).');
  assert.equal(covered.warningShown, true);
  assert.equal(covered.contentShown, false);
  // Its summary is the cover too: a screen-reader user must not hear the text.
  assert.equal(covered.label, 'Post ocultado por conter uma palavra silenciada (spoiler).');
  assert.equal((await look(visible.uri)).warning, null);

  await app.execute(`[...document.querySelectorAll('#feed-items > .post-item')]
    .find((each) => each.getAttribute('data-uri') === arguments[0]).querySelector('.btn-show-muted').click();`, hidden.uri);
  const shown = await look(hidden.uri);
  assert.equal(shown.warningShown, false);
  assert.equal(shown.contentShown, true);
  assert.match(shown.label, /: Sem SPOILERS do filme, prometo\. : Respostas: 0/);
  assert.equal(await app.execute(`return ${politeText}`), 'Conteúdo exibido.');
});

test('own posts offer pin and delete; L likes and unlikes, X deletes after confirming', async (t) => {
  const network = localNetwork();
  const user = await createAccount(network, 'act');
  const first = await user.post('Primeira postagem minha.');
  const second = await user.post('Segunda postagem minha.');
  await user.waitForTimeline([first.uri, second.uri]);
  const { app } = await signedInApp(t, { user });

  const buttons = await app.execute(`return [...document.querySelectorAll('#feed-items > .post-item')[0]
    .querySelectorAll('footer button')].map((b) => b.className + '|' + b.textContent);`);
  assert.deepEqual(buttons, [
    'btn-reply|Responder (R)', 'btn-repost|Repost (T)', 'btn-quote|Citar (Q)', 'btn-like|Curtir (L)',
    'btn-bookmark|Salvar (Shift+S)', 'btn-mute-thread|Mutar Thread (Shift+M)', 'btn-report-post|Denunciar (Alt+D)',
    'btn-pin-post|Fixar (Shift+F)', 'btn-delete-post|Excluir (X)',
  ]);

  const likes = () => app.execute(`const item = document.querySelectorAll('#feed-items > .post-item')[0];
    return [item.querySelector('.btn-like').textContent, item.querySelector('.metric-likes').textContent,
      item.getAttribute('data-viewer-like') !== '', item.querySelector('.btn-like').getAttribute('aria-label'),
      item.getAttribute('aria-label').split(', Curtidas: ')[1]];`);
  await app.press('l');
  assert.equal(await app.waitFor(`${assertiveText} === 'Curtido com sucesso' && ${assertiveText}`), 'Curtido com sucesso');
  // What is heard changes with what is shown: the button's label and the
  // item's summary.
  assert.deepEqual(await likes(), ['Descurtir (L)', '1 Curtidas', true, 'Descurtir', '1']);
  await app.press('l');
  await app.waitFor(`${assertiveText} === 'Descurtido com sucesso'`);
  assert.deepEqual(await likes(), ['Curtir (L)', '0 Curtidas', false, 'Curtir', '0']);

  // Repost and save go through the same toggle: on, then off again.
  const toggles = [
    ['t', 'btn-repost', ['Repostado com sucesso', 'Desfazer Repost'], ['Repost desfeito com sucesso', 'Repostar']],
    ['Shift+S', 'btn-bookmark', ['Post salvo com sucesso', 'Remover dos Salvos'], ['Post removido dos salvos', 'Salvar Publicação']],
  ];
  for (const [key, cls, ...steps] of toggles) {
    for (const [done, label] of steps) {
      await app.press(key);
      await app.waitFor(`${assertiveText} === ${JSON.stringify(done)}`);
      assert.equal(await app.execute(`return document.querySelectorAll('#feed-items > .post-item')[0]
        .querySelector('.${cls}').getAttribute('aria-label')`), label);
    }
  }

  // X on the first (own) post: confirm, then the item is gone and the focus
  // stays on the item now at that place.
  const uris = await app.execute("return [...document.querySelectorAll('#feed-items > .post-item')].map((i) => i.getAttribute('data-uri'));");
  await app.press('x');
  await app.waitFor("document.getElementById('dialog-confirm') !== null && document.activeElement.id === 'dialog-confirm'");
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === 'Publicação excluída com sucesso.'`);
  const after = await app.execute(`return { uris: [...document.querySelectorAll('#feed-items > .post-item')].map((i) => i.getAttribute('data-uri')),
    focused: document.activeElement.getAttribute('data-uri') };`);
  assert.deepEqual(after.uris, uris.slice(1));
  assert.equal(after.focused, uris[1]);
  assert.equal(await inPage(app, 'return shownList().items.length;'), uris.length - 1);
});

test('a like the server refuses for its rate and a save while it is down are said in plain Portuguese; the post stays as it was', async (t) => {
  const front = await startAccountServerFront(localNetwork().accountServer);
  t.after(() => front.down());
  front.refuse(({ nsid, json }) => ['com.atproto.repo.createRecord', 'com.atproto.repo.deleteRecord'].includes(nsid)
    && json?.collection === 'app.bsky.feed.like', { status: 429, error: 'RateLimitExceeded', message: 'Rate Limit Exceeded' });
  const { app } = await signedInApp(t, { env: { LUMO_ACCOUNT_SERVER: front.url } });
  await recordSpeech(app);
  const viewer = () => app.execute(`const item = document.activeElement;
    return [item.getAttribute('data-viewer-like'), item.querySelector('.btn-like').getAttribute('aria-label'),
      item.getAttribute('data-viewer-bookmark'), item.querySelector('.btn-bookmark').getAttribute('aria-label')];`);
  const before = await viewer();

  await app.press('l');
  const refused = await app.waitFor(`${assertiveText}.includes('curtir: ') && ${assertiveText}`, { timeout: 30000, what: 'the refused like' });
  assert.match(refused, /^Erro ao (des)?curtir: Muitas ações em pouco tempo\. Tente de novo em instantes\.$/);

  await front.down();
  await app.press('Shift+S');
  await app.waitFor(`${assertiveText} === 'Erro ao alterar salvos: Sem conexão com o servidor.'`,
    { timeout: 30000, what: 'the failed bookmark' });
  assert.deepEqual(await viewer(), before);
  assert.deepEqual((await spoken(app)).filter((text) => /XRPC|request failed|Connection refused/i.test(text)), []);
});

test('a link card whose address is not a web address is no link: its title neither runs nor opens anything', async (t) => {
  const { app, browser } = await signedInApp(t);
  const seen = await inPage(app, `
    const { createPostElement } = await import('./posts/post-element.js');
    const item = createPostElement({ uri: 'at://did:plc:x/app.bsky.feed.post/card', cid: 'c', authorName: 'Zed', authorHandle: 'zed.test',
      authorDid: 'did:plc:x', text: 'Cartão', createdAt: '', isReply: false, imageAlts: null, video: null, quotePost: null,
      external: { uri: 'javascript:window.__ran = true', title: '<b onmouseover=x>Título</b>', description: '', thumb: '' } }, 0);
    document.getElementById('feed-items').prepend(item);
    item.querySelector('.external-card strong').click();
    await new Promise((resolve) => setTimeout(resolve, 300));
    return { ran: window.__ran === true, links: item.querySelectorAll('.external-card a').length,
      title: item.querySelector('.external-card strong').textContent,
      bold: item.querySelectorAll('.external-card b').length, label: item.getAttribute('aria-label') };`);
  assert.deepEqual(seen, {
    ran: false, links: 0, title: '<b onmouseover=x>Título</b>', bold: 0,
    label: 'Zed: Cartão Thumbnail: <b onmouseover=x>Título</b> : Respostas: 0, Reposts: 0, Curtidas: 0',
  });
  assert.equal(await app.url(), 'lumo://app/index.html');
  assert.deepEqual(browser.opened(), []);
});
