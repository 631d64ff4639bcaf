// A real screen reader for the tests: speech-dispatcher with a capturing
// voice, and Orca on top of it. Runs inside an X server and a private D-Bus
// session that the caller has already started (see tests/a11y/run):
//
//   const reader = await ScreenReader.start();
//   const mark = reader.speech.mark();
//   ...do something in the app...
//   await reader.speech.waitForSpeech('Pronto para login.', { after: mark });
//   await reader.stop();
//
// The capturing voice is an sd_generic module whose synthesis command appends
// each text it is given to a log file (one line per chunk) and then sleeps
// about 30 ms per character, as a voice would take to say it. Tests read that
// log: it is what a user would have heard.
import { spawn, execFileSync } from 'node:child_process';
import {
  chmodSync, closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync,
  readSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { connect } from 'node:net';
import { after, before } from 'node:test';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { alive, descendants, signal, startTime, waitUntilGone } from '../../e2e/lib/processes.mjs';
import { desktopSessionProblems } from './session.mjs';

export const LOCALE = 'pt_BR.UTF-8';
// What Orca 43 says in Portuguese once it has started.
export const ORCA_READY_TEXT = 'Leitor de tela ativado';

const POLL_MS = 50;

// Collapses runs of white space, so that a text split into chunks (the
// module splits long texts at full stops) still reads as one.
export function normalizeSpeech(text) {
  return text.replace(/\s+/g, ' ').trim();
}

function describe(expected) {
  return expected instanceof RegExp ? String(expected) : JSON.stringify(expected);
}

function findIn(text, expected) {
  if (expected instanceof RegExp) {
    const found = expected.exec(text);
    return found ? found[0] : null;
  }
  return text.includes(normalizeSpeech(expected)) ? normalizeSpeech(expected) : null;
}

// Reads the log written by the capturing voice.
export class SpeechCapture {
  constructor(logPath) {
    this.logPath = logPath;
    this.secrets = new Set();
  }

  // Keeps a text (a password) out of the messages of failed waits.
  redact(secret) {
    if (secret) this.secrets.add(String(secret));
  }

  #shown(text) {
    let shown = text;
    for (const secret of this.secrets) shown = shown.split(secret).join('[redacted]');
    return shown ? JSON.stringify(shown) : '(nothing)';
  }

  // The position reached so far: pass it as `after` to look only at what is
  // spoken from now on.
  mark() {
    try {
      return statSync(this.logPath).size;
    } catch {
      return 0;
    }
  }

  // Everything spoken after a mark, white space collapsed.
  textSince(after = 0) {
    let fd;
    try {
      fd = openSync(this.logPath, 'r');
    } catch {
      return '';
    }
    try {
      const size = statSync(this.logPath).size;
      if (size <= after) return '';
      const buffer = Buffer.alloc(size - after);
      readSync(fd, buffer, 0, buffer.length, after);
      return normalizeSpeech(buffer.toString('utf8'));
    } finally {
      closeSync(fd);
    }
  }

  // Utterances (log lines) spoken after a mark.
  linesSince(after = 0) {
    const size = this.mark();
    if (size <= after) return [];
    const buffer = readFileSync(this.logPath).subarray(after, size);
    return buffer.toString('utf8').split('\n').map((line) => line.trim()).filter(Boolean);
  }

  // Waits until `expected` (a text, compared with white space collapsed, or a
  // regular expression) has been spoken after `after`. Resolves with the text
  // that matched; rejects with everything heard meanwhile.
  async waitForSpeech(expected, { after = 0, timeout = 5000 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const heard = this.textSince(after);
      const found = findIn(heard, expected);
      if (found !== null) return found;
      if (Date.now() >= deadline) {
        throw new Error(
          `the screen reader did not say ${describe(expected)} within ${timeout} ms; ` +
          `it said: ${this.#shown(heard)}`,
        );
      }
      await sleep(POLL_MS);
    }
  }

  // Waits until nothing new has been spoken for `quietFor` ms, so that what
  // an earlier action set off does not run into the next mark. Gives up
  // silently after `timeout`: a test then still waits for its own text.
  async waitForQuiet({ quietFor = 600, timeout = 8000 } = {}) {
    const deadline = Date.now() + timeout;
    let size = this.mark();
    let since = Date.now();
    while (Date.now() < deadline) {
      await sleep(POLL_MS);
      const now = this.mark();
      if (now !== size) {
        size = now;
        since = Date.now();
      } else if (Date.now() - since >= quietFor) {
        return;
      }
    }
  }
}

function tail(file, lines = 40) {
  try {
    const text = readFileSync(file, 'utf8').trimEnd().split('\n');
    return text.slice(-lines).join('\n');
  } catch {
    return '(no output)';
  }
}

function socketAnswers(socketPath) {
  return new Promise((resolve) => {
    const socket = connect(socketPath);
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

function checkEnvironment() {
  const problems = desktopSessionProblems();
  for (const program of ['speech-dispatcher', 'orca']) {
    try {
      execFileSync('sh', ['-c', `command -v ${program}`], { stdio: 'ignore' });
    } catch {
      problems.push(`${program} is not installed (scripts/install-deps installs it)`);
    }
  }
  let locales = '';
  try {
    locales = execFileSync('locale', ['-a'], { encoding: 'utf8' });
  } catch {
    // Reported below.
  }
  if (!/^pt_BR\.utf-?8$/im.test(locales)) {
    problems.push(`the locale ${LOCALE} is not generated (scripts/install-deps generates it)`);
  }
  if (problems.length > 0) {
    throw new Error(`cannot start the screen reader (run the tests with tests/a11y/run):\n  - ${problems.join('\n  - ')}`);
  }
}

const SYNTH_SCRIPT = `#!/bin/bash
# Called by speech-dispatcher's sd_generic module for each chunk of text.
text=$1
text=\${text//$'\\n'/ }
printf '%s\\n' "$text" >> "$LUMO_SPEECH_LOG"
ms=$(( \${#text} * 30 ))
sleep "$(( ms / 1000 )).$(printf %03d $(( ms % 1000 )))"
`;

function speechdConfig(dir) {
  return [
    'LogLevel 3',
    `LogDir "${dir}/logs"`,
    // speech-dispatcher refuses to start without an audio output; libao
    // with its null driver (see ~/.libao) plays nothing.
    'AudioOutputMethod "libao"',
    'AddModule "capture" "sd_generic" "capture.conf"',
    'DefaultModule capture',
    'DefaultLanguage "pt-BR"',
    '',
  ].join('\n');
}

function moduleConfig(dir) {
  // Without a GenericLanguage entry in UTF-8 the module recodes the text to
  // ISO 8859-1. Without a voice it refuses to load.
  const languages = ['pt-BR', 'pt-br', 'pt', 'en', 'en-US', 'en-us'];
  return [
    `GenericExecuteSynth "LUMO_SPEECH_LOG='${dir}/speech.log' '${dir}/synth' '$DATA'"`,
    'GenericMaxChunkLength 100000',
    ...languages.map((code) => `GenericLanguage "${code}" "${code}" "utf-8"`),
    ...languages.map((code) => `AddVoice "${code}" "MALE1" "capture"`),
    'DefaultVoice "capture"',
    '',
  ].join('\n');
}

export class ScreenReader {
  // Starts speech-dispatcher and Orca. Rejects with their output when either
  // does not come up.
  static async start({ readyTimeout = 20000 } = {}) {
    checkEnvironment();
    const reader = new ScreenReader(mkdtempSync(path.join(tmpdir(), 'lumo-a11y-')));
    try {
      await reader.#startSpeechDispatcher(readyTimeout);
      await reader.#startOrca(readyTimeout);
    } catch (error) {
      await reader.stop();
      throw error;
    }
    return reader;
  }

  constructor(dir) {
    this.dir = dir;
    this.processes = [];
    this.speech = new SpeechCapture(path.join(dir, 'speech.log'));
    this.socketPath = path.join(dir, 'run', 'speech-dispatcher', 'speechd.sock');
    for (const sub of ['home', 'run', 'config/speech-dispatcher/modules', 'data', 'cache', 'orca', 'logs']) {
      mkdirSync(path.join(dir, sub), { recursive: true });
    }
    chmodSync(path.join(dir, 'run'), 0o700);
    writeFileSync(path.join(dir, 'home', '.libao'), 'default_driver=null\n');
    writeFileSync(path.join(dir, 'synth'), SYNTH_SCRIPT, { mode: 0o755 });
    writeFileSync(path.join(dir, 'config/speech-dispatcher/speechd.conf'), speechdConfig(dir));
    writeFileSync(path.join(dir, 'config/speech-dispatcher/modules/capture.conf'), moduleConfig(dir));
    writeFileSync(path.join(dir, 'speech.log'), '');
    // Everything the two programs read or write stays in the temporary
    // folder: their settings, runtime sockets and caches.
    this.env = {
      ...process.env,
      HOME: path.join(dir, 'home'),
      XDG_RUNTIME_DIR: path.join(dir, 'run'),
      XDG_CONFIG_HOME: path.join(dir, 'config'),
      XDG_DATA_HOME: path.join(dir, 'data'),
      XDG_CACHE_HOME: path.join(dir, 'cache'),
      LANG: LOCALE,
      LANGUAGE: 'pt_BR:pt',
      LC_ALL: LOCALE,
      SPEECHD_ADDRESS: `unix_socket:${this.socketPath}`,
    };
  }

  #spawn(name, command, args) {
    const output = path.join(this.dir, `${name}.out`);
    const fd = openSync(output, 'a');
    const child = spawn(command, args, { env: this.env, stdio: ['ignore', fd, fd] });
    closeSync(fd);
    const entry = { name, child, output, pid: child.pid, start: null, exited: null };
    child.once('exit', (code, sig) => { entry.exited = sig ? `signal ${sig}` : `exit code ${code}`; });
    child.once('error', (error) => { entry.exited = `could not run: ${error.message}`; });
    entry.start = child.pid ? startTime(child.pid) : null;
    this.processes.push(entry);
    return entry;
  }

  #failure(entry, what) {
    const status = entry.exited ? ` (${entry.exited})` : '';
    let text = `${what}${status}\n--- last lines of ${entry.output} ---\n${tail(entry.output)}`;
    const speechdLog = path.join(this.dir, 'logs', 'speech-dispatcher.log');
    if (entry.name === 'speech-dispatcher' && existsSync(speechdLog)) {
      text += `\n--- last lines of ${speechdLog} ---\n${tail(speechdLog)}`;
    }
    return new Error(text);
  }

  async #startSpeechDispatcher(timeout) {
    const entry = this.#spawn('speech-dispatcher', 'speech-dispatcher', [
      '-s', '-t', '0',
      '-C', path.join(this.dir, 'config', 'speech-dispatcher'),
      '-c', 'unix_socket', '-S', this.socketPath,
      '-P', path.join(this.dir, 'speech-dispatcher.pid'),
    ]);
    const deadline = Date.now() + timeout;
    while (Date.now() < deadline) {
      if (entry.exited) throw this.#failure(entry, 'speech-dispatcher stopped while starting');
      if (existsSync(this.socketPath) && await socketAnswers(this.socketPath)) return;
      await sleep(POLL_MS);
    }
    throw this.#failure(entry, `speech-dispatcher did not open ${this.socketPath} within ${timeout} ms`);
  }

  async #startOrca(timeout) {
    // --replace: a screen reader left behind by a test file that timed out
    // would otherwise make Orca 48 refuse to start for the rest of the run.
    const args = ['--replace', '-u', path.join(this.dir, 'orca')];
    if (process.env.LUMO_A11Y_ORCA_DEBUG) args.push('--debug-file', path.join(this.dir, 'orca-debug.out'));
    const entry = this.#spawn('orca', 'orca', args);
    const deadline = Date.now() + timeout;
    while (Date.now() < deadline) {
      if (entry.exited) throw this.#failure(entry, 'Orca stopped while starting');
      if (this.speech.textSince(0).includes(ORCA_READY_TEXT)) return;
      await sleep(POLL_MS);
    }
    const heard = this.speech.textSince(0);
    throw this.#failure(
      entry,
      `Orca did not say "${ORCA_READY_TEXT}" within ${timeout} ms ` +
      `(speech so far: ${heard ? JSON.stringify(heard) : 'none'})`,
    );
  }

  // Ends Orca, then speech-dispatcher, then whatever they left running
  // (the voice module and its synthesis commands), each by its own id; then
  // removes the temporary folder (kept when LUMO_A11Y_KEEP is set).
  async stop() {
    for (const entry of [...this.processes].reverse()) {
      if (!entry.pid || entry.exited) continue;
      const below = descendants(entry.pid);
      const self = { pid: entry.pid, start: entry.start };
      signal(entry.pid, 'SIGTERM');
      if ((await waitUntilGone([self], 3000)).length > 0) {
        signal(entry.pid, 'SIGKILL');
        await waitUntilGone([self], 2000);
      }
      for (const { pid, start } of below) {
        if (alive(pid, start)) signal(pid, 'SIGKILL');
      }
    }
    this.processes = [];
    if (process.env.LUMO_A11Y_KEEP) {
      process.stderr.write(`screen reader files kept in ${this.dir}\n`);
    } else {
      rmSync(this.dir, { recursive: true, force: true });
    }
  }
}

// One screen reader for a test file: started before its tests and stopped
// after them; not started at all when the file's tests are skipped.
export function screenReaderForTests({ skip = false } = {}) {
  let reader = null;
  before(async () => {
    if (!skip) reader = await ScreenReader.start();
  });
  after(async () => {
    await reader?.stop();
  });
  return { get speech() { return reader.speech; } };
}
