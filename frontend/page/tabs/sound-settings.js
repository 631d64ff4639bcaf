// The sounds' settings in the settings tab: on or off, the volume, and each
// event's sound on or off. The program keeps them (SoundService) and they
// apply as soon as they change; there is nothing to save.
import { SoundService } from '../core/api.js';
import { announceAssertive } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { byId, el } from '../core/dom.js';

// Each event's name in the settings, by its sound's name (the pack's file).
const EVENT_NAMES = new Map([
  ['mention', 'Menção ou resposta'],
  ['like', 'Curtida'],
  ['repost', 'Repost'],
  ['follow', 'Novo seguidor'],
  ['quote', 'Citação'],
  ['message', 'Mensagem direta'],
  ['new-posts', 'Posts novos na Timeline'],
  ['published', 'Publicação enviada'],
  ['error', 'Erro'],
  ['end-of-list', 'Fim da lista'],
  ['no-description', 'Imagem sem descrição'],
]);

const eventName = (sound) => EVENT_NAMES.get(sound) ?? sound;

// The settings as the program last gave them.
let current = null;

function show(settings) {
  current = settings;
  byId('sounds-enabled').checked = settings.enabled === true;
  byId('sounds-volume').value = String(settings.volume ?? 100);
  const muted = new Set(settings.mutedEvents ?? []);
  byId('sound-events').replaceChildren(...(settings.events ?? []).map((sound) => el('label', {},
    el('input', { type: 'checkbox', className: 'sound-event', checked: !muted.has(sound), dataset: { sound } }),
    ` ${eventName(sound)} (${sound})`)));
  byId('sound-pack-folder').textContent = settings.userPack ?? '';
}

const chosenMuted = () => [...document.querySelectorAll('.sound-event')]
  .filter((box) => !box.checked).map((box) => box.getAttribute('data-sound'));

async function save(enabled, volume, mutedEvents) {
  try {
    show(await SoundService.SaveSettings(enabled, volume, mutedEvents));
    return true;
  } catch (error) {
    sayFailure('Erro ao salvar os sons', error);
    if (current) show(current);
    return false;
  }
}

const saveForm = () => save(byId('sounds-enabled').checked, Number(byId('sounds-volume').value), chosenMuted());

// At start: the program's settings into the form.
export async function loadSoundSettings() {
  try {
    show(await SoundService.GetSettings());
  } catch (error) {
    sayFailure('Erro ao carregar as configurações de som', error);
  }
}

// The key that turns every sound on or off, from wherever the user is.
export async function toggleSounds() {
  if (!current) await loadSoundSettings();
  if (!current) return;
  const enabled = !current.enabled;
  if (await save(enabled, current.volume, current.mutedEvents ?? [])) {
    announceAssertive(enabled ? 'Sons ligados.' : 'Sons desligados.');
  }
}

export function initSoundSettings() {
  byId('sounds-enabled').addEventListener('change', saveForm);
  byId('sounds-volume').addEventListener('change', saveForm);
  byId('sound-events').addEventListener('change', saveForm);
}
