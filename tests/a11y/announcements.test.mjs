// Every announcement heard, in order: the page's own announce() and
// announceAssertive() are called in the real window, at its login form, and
// what Orca says is read from the captured speech. No network needed. Run
// through tests/a11y/run.
//
// The capturing voice never stops a text half-way (speech-dispatcher queues
// Orca's texts), so what the log shows is which texts reached the voice, and
// in what order: a text lost on the way is absent.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { normalizeSpeech, screenReaderForTests } from './lib/screen-reader.mjs';
import { startApp } from './lib/app.mjs';

const READY = 'Pronto para login.';

const reader = screenReaderForTests();

// Runs `body(app)` with the app started afresh and at its login form, once
// the screen reader has said so.
async function withReadyApp(body) {
  await reader.speech.waitForQuiet();
  const mark = reader.speech.mark();
  const { app, stop } = await startApp();
  try {
    await reader.speech.waitForSpeech(READY, { after: mark, timeout: 15000 });
    await body(app);
  } finally {
    await stop();
  }
}

// Calls the page's announce (polite) or announceAssertive for each step, in
// order, `gap` ms after the step before; resolves once all have been given.
async function announceInPage(app, steps) {
  const problem = await app.executeAsync(`
    const [steps, done] = arguments;
    import('/core/announce.js').then(async (module) => {
      for (const { text, assertive, gap } of steps) {
        if (gap > 0) await new Promise((resolve) => setTimeout(resolve, gap));
        (assertive ? module.announceAssertive : module.announce)(text);
      }
      done(null);
    }, (error) => done(String(error)));
  `, steps.map(({ text, assertive = false, gap = 0 }) => ({ text, assertive, gap })));
  assert.equal(problem, null, `the page's announce module did not load: ${problem}`);
}

function occurrences(heard, text) {
  return heard.split(normalizeSpeech(text)).length - 1;
}

// Asserts that `texts` were heard after `mark`, in the given order, each as
// many times as it is listed and no more; returns what was heard.
function assertHeardInOrder(mark, texts) {
  const heard = reader.speech.textSince(mark);
  let from = 0;
  for (const text of texts) {
    const at = heard.indexOf(normalizeSpeech(text), from);
    assert.ok(at >= 0, `did not hear ${JSON.stringify(text)} after the texts before it; heard: ${JSON.stringify(heard)}`);
    from = at + normalizeSpeech(text).length;
  }
  for (const text of new Set(texts)) {
    const expected = texts.filter((each) => each === text).length;
    assert.equal(occurrences(heard, text), expected, `${JSON.stringify(text)} heard a wrong number of times in ${JSON.stringify(heard)}`);
  }
  return heard;
}

async function quietMark() {
  await reader.speech.waitForQuiet();
  return reader.speech.mark();
}

// Orca reads the label's text when it gets to the label's "showing" event,
// and skips that event when a newer one is already waiting: texts shown at
// the same moment leave only the later one. 50 ms apart, Orca here usually
// has read the first in time, but a slower machine need not.
for (const gap of [0, 50]) {
  test(`two polite announcements given ${gap} ms apart are both heard, in order, without a role word`, () => withReadyApp(async (app) => {
    const first = `Primeiro aviso, ${gap} ms.`;
    const second = `Segundo aviso, ${gap} ms.`;
    const mark = await quietMark();
    await announceInPage(app, [{ text: first }, { text: second, gap }]);
    await reader.speech.waitForSpeech(second, { after: mark, timeout: 15000 });
    const heard = assertHeardInOrder(mark, [first, second]);
    assert.ok(!/notifica|alerta/i.test(heard), `a role word was spoken: ${JSON.stringify(heard)}`);
  }));
}

test('an assertive announcement given while a long polite one is spoken is heard, and the polite ones waiting are dropped', () => withReadyApp(async (app) => {
  const long = 'Um aviso educado e bem longo, que a voz leva alguns segundos para dizer do começo ao fim.';
  const waiting = ['Aviso que esperava a vez, um.', 'Aviso que esperava a vez, dois.'];
  const assertive = 'Erro urgente.';
  const afterwards = 'Aviso dado depois do erro.';
  const mark = await quietMark();

  await announceInPage(app, [{ text: long }, ...waiting.map((text) => ({ text }))]);
  // The long one has reached the voice and is being said; the other two are
  // waiting their turn in the shell.
  await reader.speech.waitForSpeech(long, { after: mark, timeout: 10000 });
  await announceInPage(app, [{ text: assertive, assertive: true }, { text: afterwards }]);

  // The polite text given after the assertive one goes once the assertive
  // one has had its turn: had the two waiting texts been kept, they would
  // have been said before it.
  await reader.speech.waitForSpeech(afterwards, { after: mark, timeout: 20000 });
  const heard = assertHeardInOrder(mark, [long, assertive, afterwards]);
  for (const text of waiting) {
    assert.equal(occurrences(heard, text), 0, `${JSON.stringify(text)} was still said after the assertive announcement: ${JSON.stringify(heard)}`);
  }
}));

test('the same polite text given twice at once is heard twice', () => withReadyApp(async (app) => {
  const text = 'Post curtido.';
  const mark = await quietMark();
  await announceInPage(app, [{ text }, { text }]);
  await reader.speech.waitForSpeech(/Post curtido\. Post curtido\./, { after: mark, timeout: 15000 });
  assertHeardInOrder(mark, [text, text]);
}));
