// Walking a thread like a tree in the thread dialog ("Árvore de Diálogo"),
// in the real window, over a thread of four levels with siblings that the
// test writes itself: Left goes to the parent, Right to the first reply,
// Alt+Down and Alt+Up to the next and previous post of the same level, Home
// to the thread's first post; each item says its level and whom it answers,
// once; a move that cannot be made says why; O reads the branch under the
// focused post and any key stops it. Keys are pressed through WebDriver.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { assertiveText, recordSpeech, signedInApp, spoken } from './lib/session.mjs';

// The thread, by name: [author, parent]. Written in this order.
//   root (dono)
//   ├── a (ana)
//   │   ├── aa (bia)
//   │   │   └── aaa (dono)
//   │   └── ab (caio)
//   └── b (bia)
const THREAD = [
  ['root', 'dono', null],
  ['a', 'ana', 'root'],
  ['b', 'bia', 'root'],
  ['aa', 'bia', 'a'],
  ['ab', 'caio', 'a'],
  ['aaa', 'dono', 'aa'],
];
const textOf = (name) => `Post ${name} da árvore de teste.`;

async function writeThread(network) {
  const people = {};
  for (const prefix of ['dono', 'ana', 'bia', 'caio']) people[prefix] = await createAccount(network, `arv${prefix}`);
  const made = {};
  for (const [name, author, parent] of THREAD) {
    const reply = parent && { root: made.root, parent: made[parent] };
    const { uri, cid } = await people[author].post(textOf(name), reply ? { reply } : {});
    made[name] = { uri, cid };
  }
  // Until the AppView gives the whole thread.
  const count = (node) => (node?.post ? 1 : 0) + (node?.replies ?? []).reduce((sum, each) => sum + count(each), 0);
  const deadline = Date.now() + 20000;
  for (;;) {
    const answer = await xrpc(network.accountServer, 'app.bsky.feed.getPostThread',
      { token: people.dono.token, query: { uri: made.root.uri, depth: '10' } }).catch(() => null);
    if (count(answer?.thread) === THREAD.length) break;
    if (Date.now() > deadline) throw new Error(`the AppView gave ${count(answer?.thread)} of ${THREAD.length} posts`);
    await sleep(200);
  }
  await people.dono.waitForTimeline([made.root.uri]);
  return { people, made };
}

test('the thread dialog walks like a tree, says each level once, and reads a branch until a key stops it', async (t) => {
  const network = localNetwork();
  const { people, made } = await writeThread(network);
  // No poll speaks over the test (the replies notify the thread's owner).
  const { app } = await signedInApp(t, { user: people.dono, env: { LUMO_POLL_SECONDS: '86400' } });
  const handleOf = Object.fromEntries(THREAD.map(([name, author]) => [name, people[author].handle]));
  const nameOf = Object.fromEntries(Object.entries(made).map(([name, { uri }]) => [uri, name]));

  await app.execute(`[...document.querySelectorAll('#feed-items > .post-item')]
    .find((each) => each.getAttribute('data-uri') === arguments[0]).focus();`, made.root.uri);
  await app.press('e');
  await app.waitFor("document.getElementById('posts-list-modal').open && document.getElementById('posts-list-title').textContent === 'Árvore de Diálogo'");
  const items = await app.execute(`return [...document.querySelectorAll('#posts-list-container > .post-item')]
    .map((item) => ({ uri: item.getAttribute('data-uri'), label: item.getAttribute('aria-label') }));`);
  const order = items.map(({ uri }) => nameOf[uri]);
  assert.deepEqual([...order].sort(), THREAD.map(([name]) => name).sort(), 'the dialog holds the whole thread');
  const labelOf = Object.fromEntries(items.map(({ uri, label }) => [nameOf[uri], label]));
  // The replies of each post in the order the dialog shows them.
  const repliesOf = (name) => order.filter((each) => THREAD.find(([n]) => n === each)[2] === name);

  // Every item says its place once, before its summary; the summary no
  // longer says whom the post answers.
  const place = { root: 'Nível 1', a: 'Nível 2', b: 'Nível 2', aa: 'Nível 3', ab: 'Nível 3', aaa: 'Nível 4' };
  for (const [name, , parent] of THREAD) {
    const expected = parent ? `${place[name]}, resposta a @${handleOf[parent]}: ` : `${place[name]}: `;
    const label = labelOf[name];
    assert.ok(label.startsWith(expected), `${name}: ${label}`);
    assert.equal(label.split('Nível').length, 2, `${name} says its level once: ${label}`);
    assert.ok(!label.includes('Em resposta a'), `${name}: ${label}`);
    assert.ok(label.includes(textOf(name)), `${name}: ${label}`);
  }

  const focusedName = async () => nameOf[await app.execute("return document.activeElement.getAttribute('data-uri')")];
  assert.equal(await focusedName(), 'root');
  await recordSpeech(app);

  // A move focuses its target and says nothing of its own: the item's label
  // is what the screen reader speaks.
  async function move(key, to) {
    await app.execute('window.__spoken = [];');
    await app.press(key);
    await app.waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(made[to].uri)}`,
      { what: `${key} to ${to} (focus on ${await focusedName()})` });
    assert.equal(await app.execute("return document.activeElement.getAttribute('aria-label')"), labelOf[to]);
    assert.deepEqual(await spoken(app), [], `${key} to ${to} announces nothing besides the item`);
  }
  // A move that cannot be made says why and leaves the focus where it was.
  async function refused(key, said) {
    const at = await focusedName();
    await app.execute(`document.getElementById('a11y-assertive').textContent = '';`);
    await app.press(key);
    await app.waitFor(`${assertiveText} === ${JSON.stringify(said)}`, { what: `${key} on ${at} saying "${said}"` });
    assert.equal(await focusedName(), at);
  }

  await refused('Left', 'Este é o post inicial da thread.');
  await refused('Home', 'Este é o post inicial da thread.');
  await refused('Alt+Down', 'Não há post seguinte neste nível.');

  const [first2, second2] = repliesOf('root');
  await move('Right', first2);
  await move('Alt+Down', second2);
  await refused('Alt+Down', 'Não há post seguinte neste nível.');
  await move('Alt+Up', first2);
  await refused('Alt+Up', 'Não há post anterior neste nível.');
  if (first2 !== 'a') await move('Alt+Down', 'a');

  const [first3, second3] = repliesOf('a');
  await move('Right', first3);
  await move('Alt+Down', second3);
  await move('Alt+Up', first3);
  if (first3 !== 'aa') await move('Alt+Down', 'aa');
  await move('Right', 'aaa');
  await refused('Right', 'Este post não tem resposta.');
  await move('Left', 'aa');
  await move('Left', 'a');
  await move('Right', first3);
  if (first3 !== 'aa') await move('Alt+Down', 'aa');
  await move('Right', 'aaa');
  await move('Home', 'root');
  await move('Right', first2);
  if (first2 !== 'a') await move('Alt+Down', 'a');

  // O reads the branch under "a", "a" first, depth first; the focus stays.
  // What the page hands the shell is recorded too: the stop must reach it.
  await app.execute(`window.__given = [];
    const handler = window.webkit.messageHandlers.announce;
    const real = handler.postMessage.bind(handler);
    window.__announceHandler = handler;
    handler.postMessage = (message) => { window.__given.push(message); return real(message); };`);
  await app.execute('window.__spoken = [];');
  await app.press('o');
  const branch = first3 === 'aa' ? ['a', 'aa', 'aaa', 'ab'] : ['a', 'ab', 'aa', 'aaa'];
  const expectedReading = [...branch.map((name) => labelOf[name]), 'Fim do ramo.'];
  await app.waitFor(`window.__spoken.length >= ${expectedReading.length}`, { what: 'the branch read' });
  assert.deepEqual(await spoken(app), expectedReading);
  assert.equal(await focusedName(), 'a');
  assert.deepEqual(await app.execute('return window.__given'),
    expectedReading.map((text) => ({ text, assertive: false })), 'each post goes to the shell, polite, in order');

  // Any key stops the reading: the texts still waiting in the shell are
  // dropped, once; the key then does what it does (J moves on).
  await app.execute('window.__given = [];');
  await app.press('j');
  const afterStop = await app.execute('return window.__given');
  assert.deepEqual(afterStop[0], { text: '', assertive: false, dropWaiting: true });
  assert.equal(afterStop.filter((message) => message.dropWaiting).length, 1);
  assert.equal(await focusedName(), order[order.indexOf('a') + 1]);
  await app.execute('window.__given = [];');
  await app.press('k');
  assert.deepEqual((await app.execute('return window.__given')).filter((message) => message.dropWaiting), [],
    'a key after the stop drops nothing');
  assert.equal(await focusedName(), 'a');
});

test('outside the thread dialog the tree keys keep their default and say nothing', async (t) => {
  const { app } = await signedInApp(t);
  await app.execute("document.querySelector('#feed-items > .post-item').focus();");
  await recordSpeech(app);
  for (const key of ['Left', 'Right', 'Home', 'Alt+Down', 'o']) await app.press(key);
  assert.deepEqual(await spoken(app), []);
  assert.equal(await app.execute("return document.activeElement.getAttribute('data-index')"), '0');
});
