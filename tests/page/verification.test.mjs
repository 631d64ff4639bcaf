// Verified accounts in what the page says: the {verificado} piece of post
// and profile items under their default templates, and what Shift+V says
// of who verified a profile and when.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spokenSummary } from '../../frontend/page/core/format.js';
import { defaultTemplate, useTemplates } from '../../frontend/page/core/spoken-templates.js';
import { spokenText } from '../../frontend/page/core/spoken.js';
import { verificationReport } from '../../frontend/page/accounts/verification.js';
import { state } from '../../frontend/page/core/state.js';

const attrOf = (attributes) => (name) => (name in attributes ? attributes[name] : null);
const base = { 'author-name': 'Vitor Verificado', 'author-handle': 'vitor.test', text: 'Olá', metrics: '' };

test('a post says its author verified, trusted verifier or both after the name, and nothing else when neither', () => {
  state.nameDisplayFormat = 'name';
  useTemplates({});
  const cases = [
    [{}, 'Vitor Verificado: Olá'],
    [{ 'author-verified': 'true' }, 'Vitor Verificado, verificado: Olá'],
    [{ 'author-trusted-verifier': 'true' }, 'Vitor Verificado, verificador confiável: Olá'],
    [{ 'author-verified': 'true', 'author-trusted-verifier': 'true' },
      'Vitor Verificado, verificado, verificador confiável: Olá'],
    // Only the exact mark counts.
    [{ 'author-verified': 'false', 'author-trusted-verifier': '' }, 'Vitor Verificado: Olá'],
    [{ 'author-verified': 'true', 'reply-to': 'ana.test' }, 'Em resposta a @ana.test: Vitor Verificado, verificado: Olá'],
  ];
  for (const [extra, expected] of cases) assert.equal(spokenSummary(attrOf({ ...base, ...extra })), expected);
});

test('a changed template places {verificado} where it is written', () => {
  useTemplates({ post: '{texto} ({autor}{verificado})' });
  try {
    assert.equal(spokenSummary(attrOf({ ...base, 'author-verified': 'true' })), 'Olá (Vitor Verificado, verificado)');
  } finally {
    useTemplates({});
  }
});

test('an account item says its marks after its name under the default template', () => {
  const fields = (verificado) => ({ nome: 'Vera', handle: 'vera.test', descricao: 'Bio', verificado });
  assert.equal(spokenText('profile', fields(''), defaultTemplate('profile')), 'Perfil: Vera. Bio');
  assert.equal(spokenText('profile', fields(', verificador confiável'), defaultTemplate('profile')),
    'Perfil: Vera, verificador confiável. Bio');
});

test('Shift+V says who verified the profile and when, and only when its state is valid', () => {
  const when = new Date(2026, 2, 5, 7, 4).toISOString();
  const vera = { issuerDid: 'did:plc:vera', issuerHandle: 'vera.test', issuerName: 'Vera Verificadora', createdAt: when };
  const cases = [
    [{ handle: 'vitor.test', verified: true, verifiedBy: [vera] },
      '@vitor.test foi verificado por Vera Verificadora (@vera.test) em 5 de março de 2026 às 07:04.'],
    [{ handle: 'vitor.test', verified: true, verifiedBy: [vera, { ...vera, issuerName: '', issuerHandle: 'ivo.test' }] },
      '@vitor.test foi verificado por Vera Verificadora (@vera.test) em 5 de março de 2026 às 07:04;'
      + ' @ivo.test em 5 de março de 2026 às 07:04.'],
    [{ handle: 'vera.test', verified: false, trustedVerifier: true, verifiedBy: null },
      '@vera.test não é uma conta verificada. É um verificador confiável.'],
    // A list without a valid state says nothing of it.
    [{ handle: 'sara.test', verified: false, verifiedBy: [vera] }, '@sara.test não é uma conta verificada.'],
    [{ handle: 'ivo.test', verified: false, verifiedBy: null }, '@ivo.test não é uma conta verificada.'],
    // Network text kept as text; a date that cannot be read is said as it came.
    [{ handle: 'x.test', verified: true, verifiedBy: [{ issuerDid: 'did:plc:x', issuerName: '<b>X</b>', createdAt: 'ontem' }] },
      '@x.test foi verificado por <b>X</b> (did:plc:x) em ontem.'],
  ];
  for (const [profile, expected] of cases) assert.equal(verificationReport(profile), expected, profile.handle);
});
