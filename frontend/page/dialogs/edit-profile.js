// The edit-profile dialog: the user's display name and description, and a
// new avatar or banner picture when one is chosen.
import { byId } from '../core/dom.js';
import { SocialService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { readFileSource } from '../posts/composer.js';
import { tabEntry } from '../core/tabs.js';


// Opens the dialog with the profile's texts; no picture is chosen yet.
export function openEditProfile(profile) {
  byId('edit-profile-name').value = profile.displayName ?? '';
  byId('edit-profile-desc').value = profile.description ?? '';
  byId('edit-profile-avatar').value = '';
  byId('edit-profile-banner').value = '';
  byId('edit-profile-modal').showModal();
}

// Uploads the picture chosen in `inputId`, if any.
async function uploadChosen(inputId, progress, upload) {
  const file = byId(inputId)?.files?.[0];
  if (!file) return;
  const source = await readFileSource(file);
  announce(progress);
  await upload(source);
}

let saving = false;

// Each step waits for the one before; the first failure stops the rest and
// leaves the dialog open with its fields.
async function saveProfile() {
  if (saving) return;
  saving = true;
  try {
    announce('Salvando perfil no servidor...');
    await SocialService.UpdateProfile(byId('edit-profile-name').value, byId('edit-profile-desc').value);
    await uploadChosen('edit-profile-avatar', 'Enviando foto de perfil...',
      (source) => SocialService.UploadProfileAvatar(source));
    await uploadChosen('edit-profile-banner', 'Enviando capa de perfil...',
      (source) => SocialService.UploadProfileBanner(source));
    announceAssertive('Perfil atualizado com sucesso no servidor!');
    byId('edit-profile-modal').close();
    tabEntry('profile')?.load?.();
  } catch (error) {
    sayFailure('Erro ao atualizar perfil', error);
  } finally {
    saving = false;
  }
}

export function initEditProfile() {
  byId('btn-close-edit-profile')?.addEventListener('click', () => byId('edit-profile-modal').close());
  byId('edit-profile-form')?.addEventListener('submit', (event) => {
    event.preventDefault();
    saveProfile();
  });
}
