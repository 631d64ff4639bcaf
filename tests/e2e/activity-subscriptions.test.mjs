// Following an account closely, in the real window against the local
// network: W on its profile chooses what to be told of, the network's own
// list confirms it, the account's next post arrives as "Nova publicação de
// @…" with its sound's kind, and the settings tab's list takes the
// subscription away again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount, xrpc } from './lib/accounts.mjs';
import { until } from './lib/poll.mjs';
import { assertiveText, signedInApp } from './lib/session.mjs';

const network = localNetwork();

const subscriptionsOf = async (user) => (await xrpc(network.accountServer,
  'app.bsky.notification.listActivitySubscriptions', { token: user.token })).subscriptions
  .map((profile) => [profile.handle, profile.viewer?.activitySubscription]);

async function openProfile(app, handle) {
  await app.press('Ctrl+Shift+P');
  await app.waitFor("document.activeElement.id === 'direct-profile-input'");
  await app.type(await app.find('#direct-profile-input'), handle);
  await app.press('Enter');
  await app.waitFor("document.getElementById('btn-activity-subscription') !== null", { timeout: 20000, what: 'the profile' });
}

const buttonLabel = (app) => app.execute("return document.getElementById('btn-activity-subscription').getAttribute('aria-label')");

test('W on a profile subscribes to its posts, whose notice is said as a new post; the settings take it away', async (t) => {
  const [fan, author, stranger] = await Promise.all([
    createAccount(network, 'atenta'), createAccount(network, 'autor'), createAccount(network, 'alheio')]);
  await fan.follow(author.did);
  const { app } = await signedInApp(t, { user: fan });

  // An account the user does not follow takes no notices from the user.
  await openProfile(app, stranger.handle);
  await app.press('w');
  await app.waitFor(`${assertiveText} === ${JSON.stringify(`Siga @${stranger.handle} para receber avisos das publicações.`)}`);
  assert.equal(await app.execute("return document.querySelector('dialog[open]')"), null);

  await openProfile(app, author.handle);
  assert.equal(await buttonLabel(app), 'Avisar quando publicar');
  await app.press('w');
  await app.waitFor("document.activeElement?.id === 'dialog-notify-posts'", { what: 'the choice, on its first answer' });
  assert.deepEqual(await app.execute("return [...document.querySelectorAll('dialog[open] .dialog-buttons button')].map((item) => item.textContent)"),
    ['Publicações', 'Publicações e respostas', 'Não avisar']);
  await app.press('Enter');
  await app.waitFor(`${assertiveText} === ${JSON.stringify(`Você será avisado das publicações de @${author.handle}.`)}`);
  await until(() => subscriptionsOf(fan), (listed) => listed.length === 1, 'the subscription on the network');
  assert.deepEqual(await subscriptionsOf(fan), [[author.handle, { post: true, reply: false }]]);
  await app.waitFor(`document.getElementById('btn-activity-subscription')?.getAttribute('aria-label') === 'Avisar quando publicar: publicações'`);

  await author.post('Uma novidade para quem acompanha');
  await until(async () => (await xrpc(network.accountServer, 'app.bsky.notification.listNotifications', { token: fan.token }))
    .notifications.map((notification) => notification.reason), (reasons) => reasons.includes('subscribed-post'),
  'the notice on the network');
  await app.press('Alt+2');
  await app.waitFor(`[...document.querySelectorAll('#notif-items > .post-item')].some((item) =>
    item.getAttribute('aria-label').includes(${JSON.stringify(`Nova publicação de @${author.handle}: Uma novidade para quem acompanha`)}))`,
  { timeout: 30000, what: 'the notice among the notifications' });

  await app.press('Alt+s');
  await app.waitFor(`document.querySelector('#activity-subscriptions-list .btn-stop-activity-subscription')?.dataset.handle === ${JSON.stringify(author.handle)}`,
    { timeout: 20000, what: 'the subscription in the settings' });
  await app.click(await app.find('#activity-subscriptions-list .btn-stop-activity-subscription'));
  await app.waitFor("document.getElementById('dialog-confirm') !== null");
  await app.click(await app.find('#dialog-confirm'));
  await app.waitFor(`${assertiveText} === ${JSON.stringify(`Você não receberá mais avisos das publicações de @${author.handle}.`)}`);
  await until(() => subscriptionsOf(fan), (listed) => listed.length === 0, 'the subscription gone from the network');
});
