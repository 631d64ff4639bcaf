// Switching accounts in the real window, against the local network: Enter on
// the other account in the account menu, to the first of its 100 timeline
// posts focused; interleaved with a fresh Alt+1 load of the active account's
// timeline (the timeline tab's state put back to never loaded, as
// bench/page_timeline does), on the same window.
//
// Two fresh accounts, each with 100 posts of its own on its timeline. Both
// spans are timed inside the page, from the key's keydown (capture phase,
// before the page's handler) to the focusin of the first post of
// #feed-items; WebKit gives whole milliseconds.
// RUNS (default 20) and WARMUPS (default 3) set the timed runs of each side.
// Run through bench/switch_accounts, which starts Xvfb and the local network.
import { setTimeout as sleep } from 'node:timers/promises';
import { localNetwork } from '../tests/e2e/lib/fixtures.mjs';
import { createAccount, writePosts, xrpc } from '../tests/e2e/lib/accounts.mjs';
import { inPage, signedInApp } from '../tests/e2e/lib/session.mjs';
import { scope } from './window_lib.mjs';

const RUNS = Number(process.env.RUNS ?? 20);
const WARMUPS = Number(process.env.WARMUPS ?? 3);
const POSTS = 100;
const network = localNetwork();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function accountWithPosts(prefix) {
  const user = await createAccount(network, prefix);
  await writePosts(network, user, POSTS, (i) => `Postagem ${i + 1} de ${user.handle}: um texto de tamanho comum.`,
    Date.now() - POSTS * 60_000, 60_000);
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    const page = await xrpc(network.accountServer, 'app.bsky.feed.getTimeline',
      { token: user.token, query: { limit: String(POSTS) } });
    if (page.feed.length >= POSTS) return user;
    await sleep(500);
  }
  throw new Error(`${user.handle}'s timeline never held ${POSTS} posts`);
}

// Notes when the armed key arrives and when the first post then takes the
// focus; the notes are collected after the focus, so no WebDriver round trip
// falls inside the span.
const INSTRUMENT = `
  if (!window.__bench) {
    window.__bench = {};
    window.addEventListener('keydown', (event) => {
      const b = window.__bench;
      if (b.armed && b.key === undefined && event.key === b.armed) b.key = performance.now();
    }, true);
    document.addEventListener('focusin', (event) => {
      const b = window.__bench;
      if (b.key === undefined || b.focus !== undefined) return;
      const first = document.querySelector('#feed-items > .post-item');
      if (event.target !== first) return;
      b.focus = performance.now();
      b.items = document.querySelectorAll('#feed-items > .post-item').length;
      b.label = first.getAttribute('aria-label');
      b.notify?.();
    }, true);
  }`;

const COLLECT = `
  const done = arguments[arguments.length - 1];
  const b = window.__bench;
  const finish = () => { const { notify, ...notes } = b; done(notes); };
  if (b.focus !== undefined) finish(); else b.notify = finish;`;

const arm = (app, key) => app.execute(`window.__bench = { ...window.__bench, armed: ${JSON.stringify(key)}, key: undefined, focus: undefined, notify: undefined };`);

function checked(notes, handle) {
  if (notes.items !== POSTS || !notes.label.includes(handle)) throw new Error(`unexpected load: ${JSON.stringify(notes)}`);
  return notes.focus - notes.key;
}

async function timeAltOne(app, handle) {
  await inPage(app, `
    const { switchTab } = await import('./core/tabs.js');
    switchTab('settings');
    lists.timeline.restart();
    lists.timeline.loaded = false;
    document.getElementById('feed-items').replaceChildren();`);
  await sleep(1000);
  await arm(app, '1');
  await app.press('Alt+1');
  return checked(await app.executeAsync(COLLECT), handle);
}

// From the timeline of one account: the menu opened (not timed), the focus on
// the other account's item, then Enter.
async function timeSwitch(app, to) {
  await app.press('Ctrl+Shift+A');
  await app.waitFor("document.activeElement.closest('#accounts-list') !== null");
  await app.execute(`document.querySelector('#accounts-list [data-did=${JSON.stringify(to.did)}]').focus();`);
  await sleep(1000);
  await arm(app, 'Enter');
  await app.press('Enter');
  return checked(await app.executeAsync(COLLECT), to.handle);
}

async function main() {
  const [first, second] = await Promise.all([accountWithPosts('benchuma'), accountWithPosts('benchoutra')]);
  const run = scope();
  try {
    const { app } = await signedInApp(run.t, { user: first });
    await inPage(app, `await call('AuthService', 'Login', args[0], args[1], false);
      await call('AccountsService', 'SwitchAccount', args[2]);`, second.handle, second.password, first.did);
    await app.execute(INSTRUMENT);
    const switches = [];
    const loads = [];
    let active = first;
    for (let i = 0; i < WARMUPS + RUNS; i += 1) {
      const order = i % 2 === 0 ? ['switch', 'load'] : ['load', 'switch'];
      for (const side of order) {
        if (side === 'load') {
          const ms = await timeAltOne(app, active.handle);
          if (i >= WARMUPS) loads.push(ms);
        } else {
          const to = active === first ? second : first;
          const ms = await timeSwitch(app, to);
          active = to;
          if (i >= WARMUPS) switches.push(ms);
        }
        await sleep(1000);
      }
    }
    const floor = median(loads);
    console.log(`## Switching accounts beside a fresh Alt+1 load, ${POSTS} posts on each timeline (${RUNS} runs each after ${WARMUPS} warm-ups, interleaved)`);
    console.log();
    console.log('| what | median ms | min ms | max ms | ratio to Alt+1 |');
    console.log('|---|---|---|---|---|');
    console.log(`| Alt+1 to first post focused | ${floor.toFixed(1)} | ${Math.min(...loads).toFixed(0)} | ${Math.max(...loads).toFixed(0)} | 1.00 |`);
    console.log(`| Enter on the other account to its first post focused | ${median(switches).toFixed(1)} | ${Math.min(...switches).toFixed(0)} | ${Math.max(...switches).toFixed(0)} | ${(median(switches) / floor).toFixed(2)} |`);
  } finally {
    await run.close();
  }
}

await main();
