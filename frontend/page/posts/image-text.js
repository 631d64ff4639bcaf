// The text in a post's pictures, read on the user's own machine: the native
// side fetches each picture and recognises its text (ImageTextService);
// the page says it picture by picture. Esc stops the reading.
import { ImageTextService } from '../core/api.js';
import { announce } from '../core/announce.js';
import { sayFailure } from '../core/failure.js';
import { postImages } from './post-element.js';

// A reading that takes longer than this is said to be under way.
const SLOW_READING_MS = 1000;

// Why a picture could not be read, by the service's name for it.
const REASONS = {
  ImageTooLarge: 'a imagem é grande demais para ser lida.',
  ImageUnreadable: 'o formato da imagem não pôde ser lido.',
  ImageNotFound: 'a imagem não foi encontrada no servidor.',
  AddressRefused: 'o endereço da imagem não é permitido.',
  ReadingTimedOut: 'a leitura demorou demais e foi interrompida.',
  ReadingUnavailable: 'a leitura de texto não está instalada neste computador.',
};

// The reading under way: { stopped }, or null.
let reading = null;

export const imageTextUnderWay = () => reading !== null && !reading.stopped;

// Esc: the picture being read stops at once, and no further one starts.
export function stopImageText() {
  if (!imageTextUnderWay()) return;
  reading.stopped = true;
  announce('Leitura do texto das imagens interrompida.');
  ImageTextService.StopReading().catch(() => {});
}

function imageTextLine(number, total, text) {
  if (!text.trim()) return `Nenhum texto encontrado na imagem ${number}.`;
  return `Texto na imagem ${number} de ${total}: ${text}`;
}

// Reads the text of every picture of the item (its own, then its quoted
// post's), one after another, each said as soon as it is known.
export async function readImageText(item) {
  const images = postImages(item);
  if (images.length === 0) {
    announce('Este post não tem imagens.');
    return;
  }
  if (imageTextUnderWay()) stopImageText();
  const run = { stopped: false };
  reading = run;
  const slow = setTimeout(() => { if (!run.stopped) announce('Lendo o texto da imagem...'); }, SLOW_READING_MS);
  try {
    for (const [index, image] of images.entries()) {
      if (run.stopped) return;
      const number = index + 1;
      try {
        const { text } = await ImageTextService.ReadText(image.fullsize);
        if (!run.stopped) announce(imageTextLine(number, images.length, text ?? ''));
      } catch (error) {
        if (!run.stopped) sayFailure(`Não foi possível ler o texto da imagem ${number}`, error, REASONS);
      }
    }
  } finally {
    clearTimeout(slow);
    if (reading === run) reading = null;
  }
}
