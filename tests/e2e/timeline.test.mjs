// The timeline in the real window: pages of 100 posts, the focus on the
// first item, J/K/. through the list, paging at the end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { focused, inPage, politeText, signedInApp, timelineItems } from './lib/session.mjs';

test('after login the first page of 100 posts is listed and the first item has the focus', async (t) => {
  const { app } = await signedInApp(t);
  const items = await timelineItems(app);
  // What the service returns for the same request: every post of the page is
  // listed once, and the page was the first of several.
  const page = await inPage(app, "return call('FeedService', 'GetTimeline', '', 100);");
  assert.equal(page.posts.length, 100);
  assert.notEqual(page.cursor, '');
  const listed = new Set(items.map((item) => item.uri));
  assert.equal(listed.size, items.length, 'no post is listed twice');
  for (const post of page.posts) assert.ok(listed.has(post.uri), `missing ${post.text}`);
  assert.equal(await app.execute(`return ${politeText}`), `Feed carregado com ${items.length} posts. `);

  assert.deepEqual(items.map((item) => item.index), items.map((_, i) => String(i)));
  assert.equal((await focused(app)).uri, items[0].uri);
  assert.equal(await inPage(app, 'return state.focusedPostIndex;'), 0);
  assert.equal(await app.execute("return document.getElementById('feed-items').getAttribute('aria-busy')"), 'false');
});

test('J, K and the full stop move through the items', async (t) => {
  const { app } = await signedInApp(t);
  const items = await timelineItems(app);
  const steps = [
    ['j', 1], ['j', 2], ['J', 3], ['k', 2], ['.', 0], ['k', 0], ['Shift+j', 1],
  ];
  for (const [key, expected] of steps) {
    await app.press(key);
    assert.equal((await focused(app)).uri, items[expected].uri, `after ${key}`);
    assert.equal(await inPage(app, 'return state.focusedPostIndex;'), expected, `index after ${key}`);
  }
});

test('J on the last item loads the next page, then speaks the end of the feed', async (t) => {
  const { app } = await signedInApp(t);
  let count = (await timelineItems(app)).length;
  const seenCounts = [count];
  for (let page = 0; page < 6; page += 1) {
    await app.execute(`const items = document.querySelectorAll('#feed-items > article');
      items[items.length - 1].focus();`);
    const lastUri = (await focused(app)).uri;
    await app.press('j');
    const spoken = await app.waitFor(
      `(${politeText}.startsWith('Feed carregado com ') || ${politeText} === 'Fim do feed alcançado.') && ${politeText}`,
      { what: 'the next page or the end' });
    // The new items are not focused: J goes on from the last focused item.
    assert.equal((await focused(app)).uri, lastUri);
    if (spoken === 'Fim do feed alcançado.') break;
    count = (await timelineItems(app)).length;
    seenCounts.push(count);
    assert.equal(spoken, `Feed carregado com ${count} posts. `);
  }
  assert.ok(seenCounts.length >= 2 && seenCounts[1] > seenCounts[0], `counts: ${seenCounts}`);
  assert.equal(await app.execute(`return ${politeText}`), 'Fim do feed alcançado.');
  assert.equal(await inPage(app, 'return state.timelineCursor;'), '');
  const items = await timelineItems(app);
  assert.equal(new Set(items.map((item) => item.uri)).size, items.length, 'no post is listed twice across pages');
});
