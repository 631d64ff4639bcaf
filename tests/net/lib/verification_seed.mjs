// Verified accounts, between accounts of their own: Vera is a trusted
// verifier (the AppView's actor."trustedVerifier" column, which no setting
// reaches), and verifies Vitor with his current name and handle, so that he
// is verified; she also verifies Sara under a handle Sara no longer has,
// which the AppView marks invalid. Ivo is verified by Vitor, who is no
// trusted verifier, so Ivo is not verified at all. Each of Vitor, Sara and
// Ivo writes one post, so that post views carry their state. The AppView's
// own answers are checked before the network says it is ready.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { AtpAgent } from '@atproto/api';

const ACCOUNTS = [
  { name: 'vera', handle: 'vera.test', displayName: 'Vera Verificadora' },
  { name: 'vitor', handle: 'vitor.test', displayName: 'Vitor Verificado' },
  { name: 'sara', handle: 'sara.test', displayName: 'Sara Sem Selo' },
  { name: 'ivo', handle: 'ivo.test', displayName: 'Ivo Inválido' },
];

const randomPassword = () => crypto.randomBytes(15).toString('base64url');

export async function seedVerification(network, { pdsUrl, appViewUrl, now }) {
  const agents = {};
  const accounts = {};
  for (const entry of ACCOUNTS) {
    const agent = new AtpAgent({ service: pdsUrl });
    const password = randomPassword();
    await agent.createAccount({ handle: entry.handle, email: `${entry.name}@lumo.test`, password });
    await agent.com.atproto.repo.putRecord({
      repo: agent.assertDid,
      collection: 'app.bsky.actor.profile',
      rkey: 'self',
      record: { $type: 'app.bsky.actor.profile', displayName: entry.displayName, createdAt: now() },
    });
    agents[entry.name] = agent;
    accounts[entry.name] = { handle: entry.handle, did: agent.assertDid, displayName: entry.displayName, password };
  }

  const create = async (who, collection, record) => {
    const res = await agents[who].com.atproto.repo.createRecord({
      repo: agents[who].assertDid,
      collection,
      record: { $type: collection, createdAt: now(), ...record },
    });
    return { uri: res.data.uri, cid: res.data.cid };
  };
  const verify = (issuer, subject, handle) => create(issuer, 'app.bsky.graph.verification', {
    subject: accounts[subject].did, handle, displayName: accounts[subject].displayName,
  });

  const verifications = {
    veraVerifiesVitor: await verify('vera', 'vitor', accounts.vitor.handle),
    // Sara's handle when Vera verified her: no longer hers.
    veraVerifiesSaraStale: await verify('vera', 'sara', 'sara-antiga.test'),
    vitorVerifiesIvo: await verify('vitor', 'ivo', accounts.ivo.handle),
  };
  const posts = {
    vitor: await create('vitor', 'app.bsky.feed.post', { text: 'Vitor aqui, com o selo de verificado.', langs: ['pt'] }),
    sara: await create('sara', 'app.bsky.feed.post', { text: 'Sara aqui, verificada com um handle antigo.', langs: ['pt'] }),
    ivo: await create('ivo', 'app.bsky.feed.post', { text: 'Ivo aqui, verificado por quem não pode.', langs: ['pt'] }),
  };

  await network.processAll();
  await network.bsky.db.db.updateTable('actor').set({ trustedVerifier: true })
    .where('did', '=', accounts.vera.did).execute();

  const seeded = { accounts, verifications, posts };
  await checkVerification({ appViewUrl, seeded });
  return seeded;
}

// The AppView's own profile views show each case as meant, or `up` fails.
async function checkVerification({ appViewUrl, seeded }) {
  const { accounts, verifications } = seeded;
  const query = new URLSearchParams(Object.values(accounts).map(({ did }) => ['actors', did]));
  const res = await fetch(`${appViewUrl}/xrpc/app.bsky.actor.getProfiles?${query}`);
  assert.equal(res.status, 200, 'getProfiles failed');
  const byHandle = Object.fromEntries((await res.json()).profiles.map((p) => [p.handle, p.verification]));
  assert.equal(byHandle['vera.test']?.trustedVerifierStatus, 'valid', 'vera.test is not a trusted verifier');
  assert.equal(byHandle['vitor.test']?.verifiedStatus, 'valid', 'vitor.test is not verified');
  assert.deepEqual(byHandle['vitor.test'].verifications.map((v) => [v.issuer, v.uri, v.isValid]),
    [[accounts.vera.did, verifications.veraVerifiesVitor.uri, true]]);
  assert.equal(byHandle['vitor.test'].trustedVerifierStatus, 'none');
  assert.equal(byHandle['sara.test']?.verifiedStatus, 'invalid', 'the stale verification of sara.test is not invalid');
  assert.equal(byHandle['ivo.test'], undefined, 'ivo.test has a verification state');
}
