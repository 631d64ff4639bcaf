// The text in a post's picture, heard through the screen reader when I is
// pressed on the post as a keyboard presses it (XTest). Run through
// tests/a11y/run; needs the local network.
import { after, test } from 'node:test';
import { pressKeys } from './lib/accessibility-bus.mjs';
import { screenReaderForTests } from './lib/screen-reader.mjs';
import { networkState, signInHeard, skipWithoutNetwork } from './lib/app.mjs';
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
  const post = await postPictures(network, owner, 'Uma placa na porta.',
    [{ png: textPicture(['Promoção de verão']), alt: '' }]);
  ({ session } = await signInHeard(reader, owner,
    { accountServer: network.accountServer, env: { LUMO_LINK_PAGES_ON_LOOPBACK: '1' } }));
  const app = session.app;
  await app.waitFor(`document.activeElement.getAttribute('data-uri') === ${JSON.stringify(post.uri)}`);

  await reader.speech.waitForQuiet();
  const pressed = reader.speech.mark();
  await pressKeys('i');
  await reader.speech.waitForSpeech(/Texto na imagem 1 de 1: Promoção de verão/, { after: pressed, timeout: 60000 });
});
