// What the tests of the local network share: XRPC calls over plain fetch,
// and tokens made by hand (HS256 access tokens with the PDS's secret, service
// tokens signed with a key that is nobody's). Runs on the machine's Node.
import crypto from 'node:crypto';

// One XRPC call: a query without `body`, a JSON procedure with one. A
// parameter whose value is a list is repeated. Answers the status, the
// decoded JSON (undefined when the body is not JSON) and the raw text.
export async function xrpc(base, method, { params, body, token, headers = {} } = {}) {
  const url = new URL(`/xrpc/${method}`, base);
  for (const [k, v] of Object.entries(params ?? {})) {
    for (const value of [].concat(v)) url.searchParams.append(k, String(value));
  }
  const res = await fetch(url, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      ...(body === undefined ? {} : { 'content-type': 'application/json' }),
      ...(token ? { authorization: `Bearer ${token}` } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: res.status, json, text };
}

export const b64url = (buf) => Buffer.from(buf).toString('base64url');

export function hs256(header, payload, secret) {
  const signing = `${b64url(JSON.stringify(header))}.${b64url(JSON.stringify(payload))}`;
  const sig = crypto.createHmac('sha256', secret).update(signing).digest();
  return `${signing}.${b64url(sig)}`;
}

// A service token with the claims given (plus iat, exp in a minute and a
// jti unless given), signed ES256K with a fresh key instead of the issuer's.
export function forgedServiceToken(claims) {
  const { privateKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'secp256k1' });
  const now = Math.floor(Date.now() / 1000);
  const payload = { iat: now, exp: now + 60, jti: crypto.randomBytes(16).toString('hex'), ...claims };
  const signing = `${b64url(JSON.stringify({ typ: 'JWT', alg: 'ES256K' }))}.${b64url(JSON.stringify(payload))}`;
  const sig = crypto.sign('sha256', Buffer.from(signing), { key: privateKey, dsaEncoding: 'ieee-p1363' });
  return `${signing}.${b64url(sig)}`;
}
