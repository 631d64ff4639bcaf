// Sounds heard for real: the app plays into a private sound server whose
// output is recorded, and each event is known by its tone's pitch (the
// default pack: a like 880 Hz, an error a 220 Hz square wave, a picture
// without description 1175 Hz). A new
// notification sounds by its kind when the real poller brings it; an action
// that fails sounds the error; the key and the settings silence them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { localNetwork } from './lib/fixtures.mjs';
import { createAccount } from './lib/accounts.mjs';
import { startAccountServerFront } from './lib/account-server-front.mjs';
import { startSoundSink } from './lib/sound-sink.mjs';
import { until } from './lib/poll.mjs';
import { assertiveText, focused, inPage, signedInApp, timelineItems } from './lib/session.mjs';

const LIKE_HZ = 880;
const ERROR_HZ = 220;
const NO_DESCRIPTION_HZ = 1175;
// Pitches from zero crossings are within a few per cent of the tone's.
const near = (pitch, hz) => Math.abs(pitch - hz) < hz * 0.08;
// Long enough for a sound to have come through the sink, had one played.
const QUIET_MS = 2500;

test('a like notification brought by the poller sounds as a like; a failed like sounds the error; sounds off, or the error muted, are silent', async (t) => {
  const network = localNetwork();
  const [author, fan] = await Promise.all([createAccount(network, 'som'), createAccount(network, 'fa')]);
  const post = await author.post('Um post para curtir.');
  await author.waitForTimeline([post.uri]);
  const sink = await startSoundSink();
  t.after(() => sink.stop());
  const front = await startAccountServerFront(network.accountServer);
  t.after(() => front.down());
  const { app } = await signedInApp(t, {
    user: author, env: { ...sink.env, LUMO_ACCOUNT_SERVER: front.url, LUMO_POLL_SECONDS: '1' },
  });
  assert.equal((await focused(app)).uri, post.uri);

  // Someone likes the post: the poller sees the unread count rise.
  let mark = sink.mark();
  await fan.like(post);
  const like = await sink.heard(mark, { timeout: 15000 });
  assert.ok(near(like.pitch, LIKE_HZ), `a like's tone, heard ${like.pitch.toFixed(0)} Hz`);

  // A like the account server refuses: the error is said and sounded.
  front.refuse(({ nsid, json }) => nsid === 'com.atproto.repo.createRecord' && json?.collection === 'app.bsky.feed.like');
  const failedLike = async () => {
    await app.execute("document.getElementById('a11y-assertive').textContent = ''");
    await app.press('l');
    await app.waitFor(`${assertiveText}.startsWith('Erro ao curtir')`);
  };
  mark = sink.mark();
  await failedLike();
  const error = await sink.heard(mark);
  assert.ok(near(error.pitch, ERROR_HZ), `the error's tone, heard ${error.pitch.toFixed(0)} Hz`);

  // The key turns every sound off, says so, and the settings show it.
  await app.press('Ctrl+Shift+S');
  await app.waitFor(`${assertiveText} === 'Sons desligados.'`);
  assert.equal(await app.execute("return document.getElementById('sounds-enabled').checked"), false);
  mark = sink.mark();
  await failedLike();
  assert.ok(await sink.peakOver(mark, QUIET_MS) < 0.02, 'no sound while sounds are off');
  await app.press('Ctrl+Shift+S');
  await app.waitFor(`${assertiveText} === 'Sons ligados.'`);

  // One event silenced in the settings: that one alone.
  await app.press('Alt+S');
  const errorBox = await app.find('.sound-event[data-sound="error"]');
  await app.click(errorBox);
  const kept = await until(() => inPage(app, "const { SoundService } = await import('./core/api.js'); return SoundService.GetSettings();"),
    (settings) => settings.mutedEvents.length > 0, 'the muted event was not saved');
  assert.deepEqual([kept.enabled, kept.mutedEvents], [true, ['error']]);
  await app.press('Alt+1');
  assert.equal((await focused(app)).uri, post.uri);
  mark = sink.mark();
  await failedLike();
  assert.ok(await sink.peakOver(mark, QUIET_MS) < 0.02, 'the muted error is silent');
});

test('focusing a post whose pictures have no description sounds; one whose pictures are described is silent', async (t) => {
  const sink = await startSoundSink();
  t.after(() => sink.stop());
  const { app, network } = await signedInApp(t, { env: sink.env });
  const reach = async (name) => {
    const index = (await timelineItems(app)).findIndex((item) => item.uri === network.posts[name].uri);
    assert.ok(index > 0, `${name} is in alice's timeline, below the first post`);
    await app.execute(`document.querySelectorAll('#feed-items > .post-item')[${index - 1}].focus();`);
    const mark = sink.mark();
    await app.press('j');
    assert.equal((await focused(app)).uri, network.posts[name].uri);
    return mark;
  };
  const undescribed = await sink.heard(await reach('imagesWithoutAlt'));
  assert.ok(near(undescribed.pitch, NO_DESCRIPTION_HZ), `the no-description ticks, heard ${undescribed.pitch.toFixed(0)} Hz`);
  assert.ok(await sink.peakOver(await reach('imagesWithAlt'), QUIET_MS) < 0.02, 'described pictures are silent');
});
