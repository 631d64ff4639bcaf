// The account menu's words, the news of other accounts, and the bridge
// dropping answers asked for the account the page left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  accountLabel, otherAccountNewsText, switchedText,
} from '../../frontend/page/session/account-rules.js';
import { call, CallError, SUPERSEDED, startAccountEra } from '../../frontend/page/core/bridge.js';

test('an account item says its handle, whether it is active, and both counts, a count not read said so', () => {
  const cases = [
    [{ handle: 'ana.test', active: true, unreadNotifications: 2, unreadMessages: 1 },
      '@ana.test, conta ativa: 2 notificações não lidas, 1 mensagem não lida'],
    [{ handle: 'bia.test', active: false, unreadNotifications: 1, unreadMessages: 0 },
      '@bia.test: 1 notificação não lida, 0 mensagens não lidas'],
    [{ handle: 'cid.test', active: false, unreadNotifications: null, unreadMessages: null },
      '@cid.test: notificações indisponíveis, mensagens indisponíveis'],
  ];
  for (const [account, label] of cases) assert.equal(accountLabel(account), label);
  assert.equal(switchedText(cases[1][0]), 'Conta @bia.test: 1 notificação não lida, 0 mensagens não lidas.');
});

test('another account\'s news says what rose, and nothing when nothing did', () => {
  const cases = [
    [{ handle: 'outra.conta', notifications: 2, messages: 0 }, '2 notificações novas em @outra.conta'],
    [{ handle: 'outra.conta', notifications: 0, messages: 1 }, '1 mensagem nova em @outra.conta'],
    [{ handle: 'outra.conta', notifications: 1, messages: 3 }, '1 notificação nova e 3 mensagens novas em @outra.conta'],
    [{ handle: 'outra.conta', notifications: 0, messages: 0 }, ''],
    [{ notifications: 1, messages: 0 }, ''],
  ];
  for (const [news, text] of cases) assert.equal(otherAccountNewsText(news), text);
});

test('an answer, or a refusal, to a call asked before the account changed is superseded', async () => {
  const pending = [];
  globalThis.webkit = {
    messageHandlers: {
      lumo: {
        postMessage: () => new Promise((resolve, reject) => pending.push({ resolve, reject })),
      },
    },
  };
  try {
    const answered = call('FeedService', 'GetTimeline', '', 30);
    const refused = call('FeedService', 'GetTimeline', '', 30);
    startAccountEra();
    const fresh = call('FeedService', 'GetTimeline', '', 30);
    pending[0].resolve('{"posts":[]}');
    pending[1].reject(new Error(JSON.stringify({ kind: 'protocol', status: 400, name: 'X', text: 'x' })));
    pending[2].resolve('{"posts":[1]}');
    for (const late of [answered, refused]) {
      await assert.rejects(late, (error) => error instanceof CallError && error.kind === SUPERSEDED);
    }
    assert.deepEqual(await fresh, { posts: [1] });
  } finally {
    delete globalThis.webkit;
  }
});
