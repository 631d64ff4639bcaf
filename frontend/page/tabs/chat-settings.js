// The chat's setting in the settings tab: whether message requests are
// heard (their new messages sound and are announced as the others' are).
// The program keeps it (ChatSettingsService); it applies from the poller's
// next check, with nothing to save.
import { ChatSettingsService } from '../core/api.js';
import { announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { byId } from '../core/dom.js';

async function showSaved(box) {
  try {
    box.checked = !!await ChatSettingsService.GetHearRequests();
  } catch (error) {
    console.error('chat settings not read:', error);
  }
}

async function save(box) {
  const hear = box.checked;
  try {
    await ChatSettingsService.SaveHearRequests(hear);
    announceAssertive(hear ? 'Pedidos de mensagem serão ouvidos.' : 'Pedidos de mensagem não serão ouvidos.');
  } catch (error) {
    box.checked = !hear;
    sayFailure('Erro ao salvar a configuração', error);
  }
}

export function initChatSettings() {
  const box = byId('setting-hear-requests');
  if (!box) return;
  box.addEventListener('change', () => save(box));
  showSaved(box);
}
