// What our own services of the network (video, chat) share to check the
// service tokens that accounts' servers sign for them: the bearer token of
// a request, and the signing key and account server of a token's issuer from
// the local PLC. Refusals are @atproto/xrpc-server's AuthRequiredError (401)
// with the error names of its verifyJwt. Never logs a token.
import { IdResolver } from '@atproto/identity';
import { AuthRequiredError } from '@atproto/xrpc-server';

// Resolves DIDs through the local PLC (and did:web over http for localhost).
// The default fetch of @atproto/identity refuses http: and loopback
// addresses, which is all this network has.
export const localIdResolver = (plcUrl) => new IdResolver({ plcUrl, fetch: globalThis.fetch });

// The request's `Authorization: Bearer <token>`.
export function bearerToken(req) {
  const header = req.headers.authorization;
  if (!header) throw new AuthRequiredError('Authentication Required', 'AuthMissing');
  const m = /^Bearer\s+(\S+)\s*$/i.exec(header);
  if (!m) throw new AuthRequiredError('a Bearer service token is required', 'AuthMissing');
  return m[1];
}

// A function from a token's issuer to its atproto data (signing key, account
// server, handle), as verifyJwt's key lookup needs it. Only accounts issue
// these tokens: a service's (`did#service`) is refused.
export function issuerData(idResolver, log) {
  return async (iss, forceRefresh) => {
    if (iss.includes('#')) throw new AuthRequiredError('the token is not an account\'s', 'BadJwtIss');
    try {
      return await idResolver.did.resolveAtprotoData(iss, forceRefresh);
    } catch (err) {
      log(`resolving ${iss}: ${err?.message || err}`);
      throw new AuthRequiredError(`could not resolve the signing key of ${iss}`, 'BadJwtIss');
    }
  };
}
