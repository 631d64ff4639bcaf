// The only module that talks to the native side: bound-method calls,
// events pushed by the services, spoken announcements and external links.

function nativeHandlers() {
  return globalThis.webkit?.messageHandlers ?? null;
}

// A failed call, as the services describe it. kind: "local" (found on this
// machine: bad input, a file), "transport" (no answer from the server) or
// "protocol" (the server answered with an error); status, name and
// serverMessage are the server's; text is the services' own account of it,
// and the error's message.
export class CallError extends Error {
  constructor({ kind = 'local', status = 0, name = '', message = '', text = '' } = {}) {
    super(String(text || message || name));
    this.kind = kind;
    this.status = Number(status) || 0;
    this.name = name ? String(name) : 'CallError';
    this.serverMessage = String(message ?? '');
    this.text = this.message;
  }

  toString() {
    return this.text;
  }
}

// The shell rejects a call with the error as JSON text; anything else it
// might say is taken as a local error with that text.
function callErrorOf(rejection) {
  const said = typeof rejection?.message === 'string' ? rejection.message : String(rejection);
  try {
    const described = JSON.parse(said);
    if (described && typeof described === 'object' && typeof described.text === 'string') return new CallError(described);
  } catch {
    // Not the shell's description: the text itself.
  }
  return new CallError({ text: said });
}

// Which account the page works for: a call asked for one account never
// answers into the page of another.
let accountEra = 0;

// The account changes: the answers to calls asked before are dropped.
export function startAccountEra() {
  accountEra += 1;
}

// What a call asked for the account the page no longer shows rejects with;
// nothing is said of it (failure.js).
export const SUPERSEDED = 'superseded';

// Resolves with the method's result (null when it has none) or rejects with
// a CallError. The shell hands results over as JSON text.
export async function call(service, method, ...args) {
  const handlers = nativeHandlers();
  if (!handlers?.lumo) throw new CallError({ text: 'serviços indisponíveis fora do aplicativo' });
  const era = accountEra;
  let json;
  try {
    json = await handlers.lumo.postMessage({ service, method, args });
  } catch (rejection) {
    if (era !== accountEra) throw new CallError({ kind: SUPERSEDED, text: 'resposta de outra conta' });
    throw callErrorOf(rejection);
  }
  if (era !== accountEra) throw new CallError({ kind: SUPERSEDED, text: 'resposta de outra conta' });
  return JSON.parse(json);
}

const eventListeners = new Map();

export function onEvent(name, listener) {
  if (!eventListeners.has(name)) eventListeners.set(name, []);
  eventListeners.get(name).push(listener);
}

function dispatchEvent(name, payloadJson) {
  let payload = null;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    payload = null;
  }
  for (const listener of eventListeners.get(name) ?? []) listener(payload);
}

// The native side delivers events here.
Object.defineProperty(globalThis, '__lumoDispatchEvent', {
  value: dispatchEvent,
  writable: false,
  configurable: false,
});

// Hands a text to the shell, which speaks it natively: a polite text after
// those before it, an assertive one at once.
export function speak(text, assertive = false) {
  nativeHandlers()?.announce?.postMessage({ text: String(text), assertive: Boolean(assertive) });
}

// Has the shell play an event's sound ("like", "end-of-list", …; the names
// of the sound pack's files) at once, with the words that go with it.
export function playSound(name) {
  nativeHandlers()?.sound?.postMessage(String(name));
}

// Tells the shell to drop the polite texts still waiting their turn (the
// one being spoken ends as it is).
export function dropWaitingSpeech() {
  nativeHandlers()?.announce?.postMessage({ text: '', assertive: false, dropWaiting: true });
}

// Opens a web address in the user's default browser; anything but an
// http(s) address (a "javascript:" card from the network, say) is dropped.
export function openExternal(url) {
  const address = String(url ?? '');
  if (!/^https?:\/\//i.test(address)) return false;
  nativeHandlers()?.openExternal?.postMessage(address);
  return true;
}
