// Verified accounts in the real window against the local network: the
// profile's header and its posts say "verificado" or "verificador
// confiável" where the AppView's verification state says valid, and Shift+V
// says who verified the profile and when; a stale verification and one by
// an account that may not verify are said as not verified.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { xrpc } from './lib/accounts.mjs';
import { inPage, politeText, signedInApp } from './lib/session.mjs';

const heading = (app) => app.execute("return document.querySelector('#profile-card .profile-header h3')?.textContent ?? null");
const headerLabel = (app) => app.execute(
  "return document.querySelector('#profile-card .profile-header')?.getAttribute('aria-label') ?? null");
const firstPostLabel = (app) => app.execute(
  "return document.querySelector('#profile-content [role=\"menuitem\"]')?.getAttribute('aria-label') ?? null");

async function goToProfile(app, handle) {
  await app.press('Ctrl+Shift+P');
  await app.waitFor("document.activeElement.id === 'direct-profile-input'");
  await app.type(await app.find('#direct-profile-input'), handle);
  await app.execute("document.getElementById('a11y-announcer').textContent = '';");
  await app.press('Enter');
  await app.waitFor(`${politeText}.startsWith('Perfil carregado com ')`, { timeout: 30000, what: `${handle}'s profile` });
}

// The date as the page says an exact date, in the window's own time zone.
const exactDate = (app, iso) => inPage(app, `
  const { formatExactDate } = await import('./core/format.js');
  return formatExactDate(args[0]);`, iso);

test('profiles and posts say the verification the AppView reports, and Shift+V who verified and when', async (t) => {
  const network = localNetwork();
  const { accounts } = network.verification;
  const { app } = await signedInApp(t);
  const cases = [
    // account, mark after the name, what Shift+V says (a function of the AppView's view)
    ['vitor', ', verificado', async (view) => {
      const [verification] = view.verifications;
      assert.equal(verification.issuer, accounts.vera.did);
      return `@vitor.test foi verificado por Vera Verificadora (@vera.test) em ${
        await exactDate(app, verification.createdAt)}.`;
    }],
    ['vera', ', verificador confiável', async () => '@vera.test não é uma conta verificada. É um verificador confiável.'],
    ['sara', '', async () => '@sara.test não é uma conta verificada.'],
    ['ivo', '', async () => '@ivo.test não é uma conta verificada.'],
  ];
  for (const [name, mark, said] of cases) {
    const { handle, displayName } = accounts[name];
    const view = await xrpc(network.appView, 'app.bsky.actor.getProfile', { query: { actor: handle } });
    const state = view.verification ?? { verifiedStatus: 'none', trustedVerifierStatus: 'none' };
    assert.equal(mark === ', verificado', state.verifiedStatus === 'valid', `${handle}: the AppView's verifiedStatus`);
    assert.equal(mark === ', verificador confiável', state.trustedVerifierStatus === 'valid',
      `${handle}: the AppView's trustedVerifierStatus`);

    await goToProfile(app, handle);
    assert.equal(await heading(app), `${displayName} (@${handle})${mark}`);
    assert.ok((await headerLabel(app)).startsWith(`${displayName} (@${handle})${mark}.`), await headerLabel(app));
    if (network.verification.posts[name]) {
      const label = await firstPostLabel(app);
      assert.ok(label.startsWith(`${displayName}${mark}, `), `${handle}'s post: ${label}`);
    }

    await app.execute("document.getElementById('a11y-announcer').textContent = '';");
    await app.press('Shift+V');
    const expected = await said(view.verification);
    await app.waitFor(`${politeText} === ${JSON.stringify(expected)}`, { timeout: 5000, what: expected });
  }
});
