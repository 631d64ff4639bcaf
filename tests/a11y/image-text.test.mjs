// The text in a post's picture, heard through the screen reader when I is
// pressed on the post as a keyboard presses it (XTest). Run through
// tests/a11y/run; needs the local network.
import { after, test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { fillLogin, networkState, skipWithoutNetwork, startApp } from './lib/app.mjs';
import { createAccount } from '../e2e/lib/accounts.mjs';
import { postPictures, textPicture } from '../e2e/lib/text-pictures.mjs';

const network = networkState();
const skip = skipWithoutNetwork(network);
const reader = screenReaderForTests({ skip });

let session = null;
after(async () => {
  await session?.stop();
});

test('I on a post is heard as the text printed in its picture', { skip }, async () => {
  const owner = await createAccount(network, 'ocrorca');
  reader.speech.redact(owner.password);
  const post = await postPictures(network, owner, 'Uma placa na porta.',
    [{ png: textPicture(['Promoção de verão']), alt: '' }]);
  session = await startApp({ accountServer: network.accountServer, env: { LUMO_LINK_PAGES_ON_LOOPBACK: '1' } });
  const app = session.app;
  await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
  await fillLogin(app, owner.handle, owner.password);
  await reader.speech.waitForQuiet();
  const signedIn = reader.speech.mark();
  await pressKeys('Return');
  await reader.speech.waitForSpeech(/Feed carregado com \d+ posts?\./, { after: signedIn, timeout: 30000 });
  await app.waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(post.uri)}`);

  await reader.speech.waitForQuiet();
  const pressed = reader.speech.mark();
  await pressKeys('i');
  await reader.speech.waitForSpeech(/Texto na imagem 1 de 1: Promoção de verão/, { after: pressed, timeout: 60000 });
});
