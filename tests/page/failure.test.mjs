// What a failed action says: the action's words and the reason in plain
// Portuguese, from the error's kind and name, never the protocol's text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CallError } from '../../frontend/page/core/bridge.js';
import { failureText } from '../../frontend/page/core/failure.js';

const refused = (status, name, message) => new CallError({
  kind: 'protocol', status, name, message, text: `XRPC ERROR ${status}: ${name}: ${message}`,
});

test('a failure is said with its reason in Portuguese, never with the protocol\'s text', () => {
  const cases = [
    [refused(429, 'RateLimitExceeded', 'Rate Limit Exceeded'), 'Erro ao curtir: Muitas ações em pouco tempo. Tente de novo em instantes.'],
    [refused(502, 'UpstreamFailure', ''), 'Erro ao curtir: O servidor falhou. Tente de novo mais tarde.'],
    [refused(503, 'ServiceUnavailable', 'fora do ar'), 'Erro ao curtir: O servidor falhou. Tente de novo mais tarde.'],
    [new CallError({ kind: 'transport', text: 'request failed: Couldn\'t connect to server' }), 'Erro ao curtir: Sem conexão com o servidor.'],
    // A refusal with no text of ours is told by the server's own message…
    [refused(400, 'InvalidRequest', 'Actor cannot mute themselves'), 'Erro ao curtir: Actor cannot mute themselves'],
    // …or by nothing when it has none.
    [refused(400, 'InvalidRequest', ''), 'Erro ao curtir.'],
    [new CallError({ text: 'a imagem não pôde ser lida' }), 'Erro ao curtir: a imagem não pôde ser lida'],
    [new TypeError('x is undefined'), 'Erro ao curtir: x is undefined'],
  ];
  for (const [error, said] of cases) {
    assert.equal(failureText('Erro ao curtir', error), said);
    assert.ok(!said.includes('XRPC'));
  }
});

test('the chat service\'s refusals are said in plain Portuguese', () => {
  const cases = [
    [refused(400, 'BlockedActor', 'block between recipient and sender'), 'Erro ao aceitar pedido: Há um bloqueio entre você e esta conta.'],
    [refused(400, 'BlockedSubject', 'block between recipient and sender'), 'Erro ao aceitar pedido: Há um bloqueio entre você e esta conta.'],
    [refused(400, 'ReactionInvalidValue', 'reaction must be a single emoji'), 'Erro ao aceitar pedido: A reação precisa ser um único emoji.'],
    [refused(400, 'ReactionLimitReached', 'too many reactions'), 'Erro ao aceitar pedido: A mensagem já tem o máximo de reações diferentes.'],
    [refused(400, 'ReactionMessageDeleted', 'message deleted'), 'Erro ao aceitar pedido: A mensagem foi apagada.'],
  ];
  for (const [error, said] of cases) assert.equal(failureText('Erro ao aceitar pedido', error), said, error.name);
});

test('an action\'s own reasons come before the common ones', () => {
  const reasons = { AuthenticationRequired: 'Identificador ou senha incorretos.' };
  assert.equal(failureText('Erro no login', refused(401, 'AuthenticationRequired', 'Invalid identifier or password'), reasons),
    'Erro no login: Identificador ou senha incorretos.');
  assert.equal(failureText('Erro no login', refused(429, 'RateLimitExceeded', ''), reasons),
    'Erro no login: Muitas ações em pouco tempo. Tente de novo em instantes.');
});

test('a call error is built from the services\' description, and reads as its text', () => {
  const error = new CallError({ kind: 'protocol', status: 429, name: 'RateLimitExceeded', message: 'slow down', text: 'XRPC ERROR 429' });
  assert.deepEqual([error.kind, error.status, error.name, error.serverMessage, error.text, String(error)],
    ['protocol', 429, 'RateLimitExceeded', 'slow down', 'XRPC ERROR 429', 'XRPC ERROR 429']);
  assert.ok(error instanceof Error);
});
