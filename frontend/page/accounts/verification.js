// What the profile tab says of who verified the account shown and when
// (Shift+V). Plain data in, text out.
import { formatExactDate } from '../core/format.js';

const issuerOf = ({ issuerName, issuerHandle, issuerDid }) => {
  const handle = issuerHandle ? `@${issuerHandle}` : issuerDid ?? '';
  return issuerName ? `${issuerName} (${handle})` : handle;
};

export function verificationReport(profile) {
  const handle = `@${profile?.handle ?? ''}`;
  const verifications = profile?.verified ? profile.verifiedBy ?? [] : [];
  const said = verifications.length === 0
    ? `${handle} não é uma conta verificada.`
    : `${handle} foi verificado por ` + verifications
      .map((v) => `${issuerOf(v)} em ${formatExactDate(v.createdAt ?? '')}`).join('; ') + '.';
  return profile?.trustedVerifier ? `${said} É um verificador confiável.` : said;
}
