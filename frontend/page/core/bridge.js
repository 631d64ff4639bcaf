// The only module that talks to the native side: bound-method calls,
// events pushed by the services, spoken announcements and external links.

function nativeHandlers() {
  return globalThis.webkit?.messageHandlers ?? null;
}

function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// Resolves with the method's result (null when it has none) or rejects with
// the error's text. The shell hands results over as JSON text.
export async function call(service, method, ...args) {
  const handlers = nativeHandlers();
  if (!handlers?.lumo) throw 'serviços indisponíveis fora do aplicativo';
  let json;
  try {
    json = await handlers.lumo.postMessage({ service, method, args });
  } catch (error) {
    throw errorText(error);
  }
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

// Opens a web address in the user's default browser; anything but an
// http(s) address (a "javascript:" card from the network, say) is dropped.
export function openExternal(url) {
  const address = String(url ?? '');
  if (!/^https?:\/\//i.test(address)) return false;
  nativeHandlers()?.openExternal?.postMessage(address);
  return true;
}
