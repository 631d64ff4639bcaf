// One account as a list item: its name (its handle when it has none),
// handle and description; Enter or a click opens its profile. Search
// results and the profile tab's followers and follows use it.
import { el } from '../core/dom.js';
import { verificationText } from '../core/format.js';
import { spokenText, speakBy } from '../core/spoken.js';
import { makeMenuItem } from '../core/menu.js';
import { defaultTemplate } from '../core/spoken-templates.js';
import { openProfile } from '../dialogs/list-dialogs.js';

export function accountItem(profile, index) {
  const name = profile.displayName || profile.handle || '';
  const fields = {
    nome: name, handle: profile.handle ?? '', descricao: profile.description ?? '',
    verificado: verificationText(!!profile.verified, !!profile.trustedVerifier),
  };
  const open = () => openProfile(profile.handle ?? '');
  const item = makeMenuItem(el('article', { className: 'post-item profile-result' }), index === 0, open);
  speakBy(item, () => ({ kind: 'profile', fields }));
  // The text as the default template says it, whatever the template.
  item.setAttribute('data-text', spokenText('profile', fields, defaultTemplate('profile')));
  item.setAttribute('data-index', String(index));
  item.setAttribute('data-handle', profile.handle ?? '');
  item.append(
    el('h3', {}, name, ' ', el('small', {}, `(@${profile.handle ?? ''})`)),
    el('p', {}, profile.description ?? ''),
  );
  return item;
}
