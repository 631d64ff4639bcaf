// What the user can do to an account from anywhere (the keys on a post,
// the profile's buttons): report it and open a conversation with it.
import { ChatService, ModerationService } from '../core/api.js';
import { promptDialog } from '../core/dialogs.js';
import { runAction } from '../core/failure.js';
import { state } from '../core/state.js';
import { switchTab, tabEntry } from '../core/tabs.js';

// The reason type of every report the user writes in their own words.
export const REPORT_REASON = 'com.atproto.moderation.defs#reasonOther';

export async function reportAccount({ did, handle }) {
  const reason = await promptDialog(`Motivo da denúncia para @${handle}:`, '', 'Denunciar Conta');
  if (!reason) return;
  await runAction({ progress: 'Enviando denúncia...', done: 'Denúncia enviada com sucesso.', failure: 'Erro ao enviar denúncia' },
    () => ModerationService.ReportAccount(did, REPORT_REASON, reason));
}

// Opens the conversation with the account in the chat tab, making it when
// there is none yet.
export async function openConversationWith({ did, handle }) {
  const opened = await runAction({ progress: `Iniciando chat com @${handle}...`, failure: 'Erro ao abrir chat' },
    async () => {
      const convo = await ChatService.GetConvoForMembers([did]);
      if (!convo?.id) throw new Error('a conversa veio sem identificador');
      return convo;
    });
  if (!opened.ok) return;
  state.tabStates.chat.loaded = true;
  switchTab('chat');
  tabEntry('chat')?.openConversation?.(opened.value.id, handle);
}
