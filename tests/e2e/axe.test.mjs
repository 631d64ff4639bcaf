// axe-core's WCAG 2.1 A and AA rules on every view and dialog of the real
// window, in the light and the dark theme: the login form, then, signed in
// as alice (whose seeded timeline, notifications, profile, lists, feed and
// saved post fill every tab) with a conversation started by a fresh
// account, each tab, the profile's views, the conversation, the search
// results and each dialog. Each view's findings are printed to the log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount } from './lib/accounts.mjs';
import { audit, describeAudit } from './lib/axe.mjs';
import { politeText, signedInApp } from './lib/session.mjs';

// Violations that the page's deliberate structure gives; each names the
// rule, the elements it is excluded for and why.
const EXCLUSIONS = [
  {
    rule: 'label-content-name-mismatch',
    selector: '.post-item[role="menuitem"][aria-label]',
    reason: 'each item of a list is a menu item (the screen reader passes the keys only to menu items) whose label is '
      + 'the spoken summary said on focus; the summary rewords the whole visible item (name, text, date, counts), '
      + 'so the visible text cannot be a part of it',
  },
  {
    rule: 'label-content-name-mismatch',
    selector: '.post-actions .btn-repost, .post-actions .btn-mute-thread, .post-actions .btn-bookmark',
    reason: 'the post buttons keep their fixed wording: the label for the screen reader names the action '
      + '("Repostar", "Mutar conversa", "Remover dos Salvos") and the visible text the short form with its key '
      + '("Repost (T)", "Mutar Thread (Shift+M)", "Salvo (Shift+S)")',
  },
];

// The theme as the page applies it: the class dark-mode on the body. The
// body's colours change with a short transition; the rules read the colours
// once it has ended. Only the rules that read colours depend on the theme,
// so the dark theme is checked with those alone.
const THEMES = [
  { name: 'light', dark: false, rules: null },
  { name: 'dark', dark: true, rules: ['color-contrast', 'link-in-text-block'] },
];

async function applyTheme(app, dark) {
  await app.execute("document.body.classList.toggle('dark-mode', arguments[0]);", dark);
  await app.waitFor('document.getAnimations().length === 0', { what: 'the theme transition to end' });
}

// Empties both live regions, so that a view's announcement is told apart
// from the one before it.
const quiet = (app) => app.execute(`document.getElementById('a11y-announcer').textContent = '';
  document.getElementById('a11y-assertive').textContent = '';`);

// Presses keys (or runs `action`) and waits for the page expression `ready`.
function opener(action, ready) {
  return async (app) => {
    await quiet(app);
    if (typeof action === 'function') await action(app);
    else await app.press(...action);
    await app.waitFor(ready, { timeout: 30000, what: ready });
  };
}

const said = (text) => `${politeText} === ${JSON.stringify(text)}`;
const saidStart = (text) => `${politeText}.startsWith(${JSON.stringify(text)})`;
const assertiveSaid = (start) => `document.getElementById('a11y-assertive').textContent.startsWith(${JSON.stringify(start)})`;
const isOpen = (id) => `document.getElementById('${id}').open`;
const focusItem = (selector, uri) => (app) => app.execute(`[...document.querySelectorAll(arguments[0])]
  .find((each) => each.getAttribute('data-uri') === arguments[1]).focus();`, selector, uri);
const click = (selector) => async (app) => app.click(await app.find(selector));

// Runs the rules on the view in both themes; the findings go to the log.
async function check(t, app, name) {
  const found = [];
  for (const theme of THEMES) {
    await applyTheme(app, theme.dark);
    const outcome = await audit(app, { exclusions: EXCLUSIONS, rules: theme.rules });
    for (const line of describeAudit(`${name} (${theme.name})`, outcome)) t.diagnostic(line);
    found.push(...outcome.violations.map(({ rule, targets }) => `${theme.name}: ${rule} on ${targets.length} elements`));
  }
  await applyTheme(app, false);
  assert.deepEqual(found, [], `${name} breaks rules (the elements are in the log)`);
}

// The views in the order they are opened: each opens from where the one
// before left the window; a dialog's close puts the window back.
function views(network, conversation) {
  const { posts } = network;
  const profileView = (key, id) => ({
    name: `profile: ${id.slice('ptab-'.length)}`,
    open: opener([key], `document.getElementById('${id}').getAttribute('aria-selected') === 'true' && ${saidStart('Perfil carregado com ')}`),
  });
  const timelineItem = '#feed-items > .post-item';
  return [
    { name: 'timeline', open: opener(['Alt+1'], `document.querySelector('${timelineItem}') !== null`) },
    {
      name: 'help dialog',
      open: opener(['Alt+F1'], `${isOpen('help-modal')} && document.querySelector('#help-shortcuts-list table') !== null`),
      close: opener(['Esc'], `!${isOpen('help-modal')}`),
    },
    {
      name: 'composer',
      open: opener(async (app) => {
        await focusItem(timelineItem, posts.aliceHello.uri)(app);
        await app.press('n');
      }, isOpen('compose-modal')),
      close: opener(['Esc'], `!${isOpen('compose-modal')}`),
    },
    {
      name: 'draft question (Esc in a composer with text)',
      open: opener(async (app) => {
        await focusItem(timelineItem, posts.aliceHello.uri)(app);
        await app.press('n');
        await app.waitFor(isOpen('compose-modal'));
        await app.type(await app.find('#post-text'), 'Um rascunho');
        await app.press('Esc');
      }, "document.getElementById('dialog-save-draft') === document.activeElement"),
      close: opener(click('#dialog-discard-draft'), `!${isOpen('compose-modal')}`),
    },
    {
      name: 'drafts list',
      open: opener(['Shift+N'], `${isOpen('drafts-modal')} && ${assertiveSaid('Rascunhos: ')}`),
      close: opener(['Esc'], `!${isOpen('drafts-modal')}`),
    },
    {
      name: 'profile picker',
      open: opener(async (app) => {
        await focusItem(timelineItem, posts.quote.uri)(app);
        await app.press('p');
      }, `${isOpen('profile-picker-modal')} && document.querySelector('#profile-picker-list button') !== null`),
      close: opener(['Esc'], `!${isOpen('profile-picker-modal')}`),
    },
    {
      name: 'picture viewer',
      open: opener(async (app) => {
        await focusItem(timelineItem, posts.imagesFour.uri)(app);
        await app.press('z');
      }, `${isOpen('picture-viewer-modal')} && document.activeElement.classList.contains('picture-viewer-frame')`),
      close: opener(['Esc'], `!${isOpen('picture-viewer-modal')}`),
    },
    {
      name: 'posts dialog (thread)',
      open: opener(async (app) => {
        await focusItem(timelineItem, posts.threadRoot.uri)(app);
        await app.press('e');
      }, `${isOpen('posts-list-modal')} && document.querySelector('#posts-list-container .post-item') !== null`),
      close: opener(['Esc'], `!${isOpen('posts-list-modal')}`),
    },
    {
      name: 'profiles dialog (likes)',
      open: opener(async (app) => {
        await focusItem(timelineItem, posts.threadRoot.uri)(app);
        await app.press('Shift+L');
      }, `${isOpen('profiles-list-modal')} && document.querySelector('#profiles-list-container .profile-list-item') !== null`),
      close: opener(['Esc'], `!${isOpen('profiles-list-modal')}`),
    },
    {
      name: 'confirmation dialog (delete a post)',
      open: opener(async (app) => {
        await focusItem(timelineItem, posts.aliceHello.uri)(app);
        await app.press('x');
      }, "document.getElementById('dialog-confirm') === document.activeElement"),
      close: opener(click('#dialog-cancel'), "document.getElementById('dialog-confirm') === null"),
    },
    {
      name: 'go-to-profile dialog',
      open: opener(['Ctrl+Shift+P'], `${isOpen('direct-profile-modal')}`),
      close: opener(['Esc'], `!${isOpen('direct-profile-modal')}`),
    },
    { name: 'notifications', open: opener(['Alt+2'], `/ notificações carregadas\\.$/.test(${politeText})`) },
    { name: 'profile', open: opener(['Alt+3'], saidStart('Perfil carregado com ')) },
    profileView('Ctrl+2', 'ptab-replies'),
    profileView('Ctrl+3', 'ptab-media'),
    profileView('Ctrl+4', 'ptab-likes'),
    profileView('Ctrl+5', 'ptab-lists'),
    profileView('Ctrl+6', 'ptab-packs'),
    profileView('Ctrl+7', 'ptab-followers'),
    profileView('Ctrl+8', 'ptab-following'),
    profileView('Ctrl+1', 'ptab-posts'),
    {
      name: 'edit-profile dialog',
      open: opener(click('#btn-edit-profile'), isOpen('edit-profile-modal')),
      close: opener(['Esc'], `!${isOpen('edit-profile-modal')}`),
    },
    { name: 'chat: conversations', open: opener(['Alt+4'], `/ chats carregados\\. \\d+ pedidos? de mensagem\\.$/.test(${politeText})`) },
    {
      name: 'chat: a conversation',
      open: opener(async (app) => {
        await app.execute(`document.querySelector('#chat-list .post-item[data-convo-id="' + arguments[0] + '"]').focus();`, conversation);
        await app.press('Enter');
      }, "document.querySelector('#chat-messages > .post-item') !== null && document.activeElement.id === 'chat-input'"),
      // The tab keys do not act while the message field has the focus.
      close: opener(['Esc'], "document.querySelector('#chat-list-items > .post-item') !== null"),
    },
    { name: 'feeds: saved', open: opener(['Alt+5'], "document.querySelector('#feed-list .post-item') !== null") },
    { name: 'feeds: lists', open: opener(click('#ftab-lists'), `/ listas carregadas\\.$/.test(${politeText})`) },
    { name: 'feeds: discover', open: opener(click('#ftab-discover'), `/ feeds populares carregados\\.$/.test(${politeText})`) },
    { name: 'saved posts', open: opener(['Alt+6'], said('1 posts salvos carregados.')) },
    { name: 'lists', open: opener(['Alt+L'], "document.querySelector('#lists-items-container .list-item') !== null") },
    {
      name: 'search: posts',
      open: opener(async (app) => {
        await app.press('Ctrl+f');
        await app.waitFor("document.activeElement.id === 'search-input'");
        await app.type(await app.find('#search-input'), 'café');
        await app.press('Enter');
      }, `/^Encontrados \\d+ posts\\.$/.test(${politeText}) && document.querySelector('#search-results > .post-item') !== null`),
    },
    {
      name: 'search: accounts',
      open: opener(async (app) => {
        await app.click(await app.find('#search-type-profiles'));
        await app.clear(await app.find('#search-input'));
        await app.type(await app.find('#search-input'), 'bob.test');
        await app.click(await app.find('#btn-search'));
      }, `/^Encontrados \\d+ perfis\\.$/.test(${politeText}) && document.querySelector('#search-results > .post-item') !== null`),
    },
    {
      name: "another account's profile",
      open: opener(async (app) => {
        await app.execute(`[...document.querySelectorAll('#search-results > .post-item')]
          .find((each) => each.getAttribute('data-text').startsWith('Perfil: Bob Barbosa.')).focus();`);
        await app.press('Enter');
      }, `${saidStart('Perfil carregado com ')} && document.getElementById('btn-manage-lists') !== null`),
    },
    {
      name: 'prompt dialog (add to a list)',
      open: opener(click('#btn-manage-lists'), "document.getElementById('dialog-input') === document.activeElement"),
      close: opener(click('#dialog-cancel'), "document.getElementById('dialog-input') === null"),
    },
    {
      name: 'settings',
      open: opener(['Alt+S'], "!document.getElementById('panel-settings').classList.contains('hidden') && !document.getElementById('content-filters-list').textContent.startsWith('Carregando')"),
    },
  ];
}

test('every view and dialog passes the WCAG 2.1 A and AA rules in both themes', async (t) => {
  const network = localNetwork();
  const alice = network.accounts.find((each) => each.handle === 'alice.test');
  // A conversation of alice's own for this test, so the seeded one keeps
  // its unread messages: a request, since alice does not follow its maker,
  // so that the requests are reviewed too.
  const other = await createAccount(network, 'axe');
  const { convo } = await other.chat('getConvoForMembers', { query: { members: [alice.did] } });
  await other.chat('sendMessage', { body: { convoId: convo.id, message: { text: 'Oi, Alice! Uma mensagem para a revisão.' } } });

  const { app } = await signedInApp(t, {
    before: (loginApp) => t.test('login form', (sub) => check(sub, loginApp, 'login form')),
  });
  for (const view of views(network, convo.id)) {
    await t.test(view.name, async (sub) => {
      await view.open(app);
      try {
        await check(sub, app, view.name);
      } finally {
        if (view.close) await view.close(app);
      }
    });
  }
});
