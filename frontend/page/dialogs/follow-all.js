// "Seguir Todos" on a starter pack: the members the user does not follow
// yet are counted first, the user is asked with that number, and then only
// those counted are followed, one at a time, until the last or until Esc
// stops the run between two follows. A list that grows meanwhile adds
// nothing to the run.
import { SocialService } from '../core/api.js';
import { announce, announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { confirmDialog } from '../core/dialogs.js';

// The run under way (from the count to the last follow), or null.
let run = null;

export const followAllUnderWay = () => run !== null && !run.stopped;

// Esc: no further follow starts; the one under way ends as it will, and the
// run then says how many were followed.
export function stopFollowAll() {
  if (!followAllUnderWay()) return;
  run.stopped = true;
  announce('Interrompendo Seguir Todos...');
}

const question = (count, quoted) =>
  (count === 1 ? `Seguir 1 conta de ${quoted}?` : `Seguir as ${count} contas de ${quoted}?`);

// Said after the outcome when some follows could not be made.
function notFollowedText(missed) {
  if (missed === 0) return '';
  return missed === 1 ? ' 1 perfil não pôde ser seguido.' : ` ${missed} perfis não puderam ser seguidos.`;
}

async function countThenFollow(pack, quoted, current) {
  announce(`Contando os perfis do pacote ${quoted}...`);
  let members;
  try {
    const answer = await SocialService.GetMembersToFollow(pack.listUri);
    members = (Array.isArray(answer) ? answer : []).filter((did) => typeof did === 'string' && did);
  } catch (error) {
    sayFailure('Erro ao seguir membros do pacote', error);
    return;
  }
  if (current.stopped) {
    announceAssertive('Seguir Todos interrompido: nenhum perfil foi seguido.');
    return;
  }
  if (members.length === 0) {
    announceAssertive(`Você já segue todos os perfis do pacote ${quoted}.`);
    return;
  }
  if (!await confirmDialog(question(members.length, quoted), 'Seguir Todos')) return;

  announce(`Seguindo todos os perfis do pacote ${quoted}... Esc interrompe.`);
  let asked = 0;
  let made = 0;
  for (const did of members) {
    if (current.stopped) break;
    asked += 1;
    try {
      await SocialService.Follow(did);
      made += 1;
    } catch {
      // A follow that cannot be made is skipped; the outcome counts it.
    }
  }
  const notMade = notFollowedText(asked - made);
  if (asked < members.length) {
    announceAssertive(`Seguir Todos interrompido: você agora está seguindo ${made} de ${members.length} perfis do pacote ${quoted}.${notMade}`);
  } else {
    announceAssertive(`Você agora está seguindo ${made} novos perfis do pacote ${quoted}.${notMade}`);
  }
}

export async function followAllInPack(pack) {
  if (run) {
    announceAssertive('Um Seguir Todos já está em andamento. Esc interrompe.');
    return;
  }
  const current = { stopped: false };
  run = current;
  try {
    await countThenFollow(pack, `"${pack.name ?? ''}"`, current);
  } finally {
    run = null;
  }
}
