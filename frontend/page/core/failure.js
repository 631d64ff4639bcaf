// What the user hears when an action fails: the action's own words for the
// failure ("Erro ao curtir") and, in plain Portuguese, why. The reason comes
// from what the services said (a CallError's kind and name), never from the
// protocol's raw text.
import { announce, announceAssertive } from './announce.js';
import { playSound, SUPERSEDED } from './bridge.js';

const NO_CONNECTION = 'Sem conexão com o servidor.';
const SERVER_FAILED = 'O servidor falhou. Tente de novo mais tarde.';

// Causes that mean the same whatever was asked, by the server's name for them.
const REASON_BY_NAME = new Map([
  ['RateLimitExceeded', 'Muitas ações em pouco tempo. Tente de novo em instantes.'],
  ['InternalServerError', SERVER_FAILED],
  ['UpstreamFailure', SERVER_FAILED],
  ['UpstreamTimeout', SERVER_FAILED],
  ['NotEnoughResources', SERVER_FAILED],
  ['PayloadTooLarge', 'O envio passa do tamanho que o servidor aceita.'],
  ['BlockedActor', 'Há um bloqueio entre você e esta conta.'],
  ['BlockedByActor', 'Há um bloqueio entre você e esta conta.'],
  ['BlockedSubject', 'Há um bloqueio entre você e esta conta.'],
  ['ReactionInvalidValue', 'A reação precisa ser um único emoji.'],
  ['ReactionLimitReached', 'A mensagem já tem o máximo de reações diferentes.'],
  ['ReactionMessageDeleted', 'A mensagem foi apagada.'],
  ['AccountTakedown', 'Esta conta foi suspensa.'],
  ['AccountDeactivated', 'Esta conta está desativada.'],
]);

// Why `error` happened, in words for the ear ('' when nothing can be said):
// an action's own `reasons` (name → text) first, then no connection, then
// the causes above, then any failure of the server (status 500 and up); any
// other refusal by the server is told by the server's message, and a local
// fault by its text.
export function failureReason(error, reasons = {}) {
  const name = typeof error?.name === 'string' ? error.name : '';
  if (Object.hasOwn(reasons, name)) return reasons[name];
  if (error?.kind === 'transport') return NO_CONNECTION;
  if (REASON_BY_NAME.has(name)) return REASON_BY_NAME.get(name);
  if (error?.kind === 'protocol' && error.status >= 500) return SERVER_FAILED;
  if (error?.kind === 'protocol') return error.serverMessage ?? '';
  if (typeof error === 'string') return error;
  return typeof error?.message === 'string' ? error.message : String(error ?? '');
}

// "Erro ao curtir: Muitas ações em pouco tempo. …", or "Erro ao curtir."
// when no reason can be given.
export function failureText(failure, error, reasons) {
  const reason = failureReason(error, reasons).trim();
  return reason ? `${failure}: ${reason}` : `${failure}.`;
}

// Says an action's failure at once; an answer meant for the account the page
// left says nothing.
export function sayFailure(failure, error, reasons) {
  console.error(`${failure}:`, error);
  if (error?.kind === SUPERSEDED) return;
  playSound('error');
  announceAssertive(failureText(failure, error, reasons));
}

// Runs one user action: `progress` said as it starts, `done` (a text, or a
// function of the result that gives one) said once it succeeded, and
// otherwise `failure` with its reason. Resolves with { ok: true, value } or
// { ok: false, error }; never rejects.
export async function runAction({ progress, done, failure, reasons }, work) {
  if (progress) announce(progress);
  try {
    const value = await work();
    const said = typeof done === 'function' ? done(value) : done;
    if (said) announceAssertive(said);
    return { ok: true, value };
  } catch (error) {
    sayFailure(failure, error, reasons);
    return { ok: false, error };
  }
}
