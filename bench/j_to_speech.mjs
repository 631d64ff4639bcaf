// From a real J key press to the first captured speech of the next post's
// summary, in Lumo and in a bare WebKitGTK window showing the same list with
// one line of key handling (the floor), side by side under one Orca.
//
// Run through bench/j_to_speech, which sets up the X server, the private
// D-Bus session and the local network. Environment:
//   RUNS     measured presses in each window (default 20)
//   WARMUPS  presses in each window before them, not counted (default 3)
//   FLOOR_BINARY  the floor window (default build-bench/bench/bare_list_window)
//   KEEP=1   keep the folder with the floor's page, the speech log and the
//            per-press figures (runs.json)
//
// One screen reader (tests/a11y/lib/screen-reader.mjs) speaks for both
// windows. A fresh account that follows alice.test signs in to Lumo through
// its login form; once the timeline has been listed and the first summary
// spoken, the list's markup is taken from the page (#feed-items and the
// page's style rules) and written into the floor's page. There is no window
// manager under Xvfb: the key helper (j_to_speech_keys.py) raises the window
// whose turn it is and gives it the X input focus, and Orca, told by the
// window that it is now active, speaks its focused item.
//
// Each press: wait until nothing is being spoken (the log is still and no
// synthesis command is running), take the log's mark, press J through XTest
// (the AT-SPI registry, as tests/a11y/lib/press_keys.py does) from one
// long-lived Python process that notes CLOCK_MONOTONIC just before it asks
// the registry, then watch the log (inotify, and a stat every 5 ms) until the
// next item's summary begins in it. The capture voice writes each text when
// it starts "speaking" it, then sleeps 30 ms per character: the time measured
// is to the first captured text, not to the end of speech.
//
// The two windows take turns in rotating order (Lumo then the floor, then
// the floor then Lumo, ...). A turn gives the window the focus and presses J
// twice, counting the second press only (the first after a switch also hears
// the list's name), so both move down the same list two items per turn and
// speak the same summaries.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import {
  closeSync, existsSync, mkdtempSync, openSync, readdirSync, readFileSync, readSync, rmSync,
  statSync, watch, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ScreenReader, normalizeSpeech } from '../tests/a11y/lib/screen-reader.mjs';
import { fillLogin, networkState, startApp } from '../tests/a11y/lib/app.mjs';
import { pressKeys, SYSTEM_PYTHON } from '../tests/a11y/lib/accessibility-bus.mjs';
import { createAccount, xrpc } from '../tests/e2e/lib/accounts.mjs';
import { REPO_ROOT } from '../tests/e2e/lib/webdriver.mjs';
import { alive, descendants, signal, startTime, waitUntilGone } from '../tests/e2e/lib/processes.mjs';

const RUNS = Number(process.env.RUNS ?? 20);
const WARMUPS = Number(process.env.WARMUPS ?? 3);
const FLOOR_BINARY = process.env.FLOOR_BINARY ?? path.join(REPO_ROOT, 'build-bench/bench/bare_list_window');
const POLL_MS = 5;
const SPEECH_TIMEOUT_MS = 10000;
const ITEMS = '#feed-items > [role="menuitem"]';

const log = (text) => process.stderr.write(`j_to_speech: ${text}\n`);
const nowNs = () => process.hrtime.bigint(); // CLOCK_MONOTONIC, as Python's time.monotonic_ns()

// The long-lived key and focus helper.
class KeyHelper {
  constructor() {
    this.child = spawn(SYSTEM_PYTHON, [path.join(import.meta.dirname, 'j_to_speech_keys.py')],
      { stdio: ['pipe', 'pipe', 'inherit'] });
    this.waiting = [];
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const next = this.waiting.shift();
      if (next) next(line);
    });
  }

  ask(command) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`key helper: no answer to ${command}`)), 15000);
      this.waiting.push((line) => {
        clearTimeout(timer);
        if (line.startsWith('error')) reject(new Error(`key helper: ${line}`));
        else resolve(line);
      });
      this.child.stdin.write(`${command}\n`);
    });
  }

  async windowOf(pid) {
    const [, xid] = (await this.ask(`window ${pid}`)).split(' ');
    return xid === 'none' ? null : xid;
  }

  focus(xid) {
    return this.ask(`focus ${xid}`);
  }

  // Presses the key; resolves with the monotonic time (ns) just before.
  async press(key) {
    const [, before, after] = (await this.ask(`press ${key}`)).split(' ');
    return { before: BigInt(before), after: BigInt(after) };
  }

  stop() {
    this.child.stdin.end();
  }
}

// The log of the capture voice, read from a byte offset.
function linesSince(logPath, offset) {
  const size = statSync(logPath).size;
  if (size <= offset) return [];
  const buffer = Buffer.alloc(size - offset);
  const fd = openSync(logPath, 'r');
  try {
    readSync(fd, buffer, 0, buffer.length, offset);
  } finally {
    closeSync(fd);
  }
  return buffer.toString('utf8').split('\n').map(normalizeSpeech).filter(Boolean);
}

// Whether a log line is the start of the summary `want` (the voice may have
// been handed the summary in pieces, cut at full stops).
function beginsSummary(line, want) {
  return want.startsWith(line) || line.startsWith(want) || line.includes(want.slice(0, 40));
}

// Watches the log after `mark` until a line begins the summary `want`.
// Resolves with the monotonic time it was first seen, the time anything at
// all was first written after the mark (Orca echoes the key it was given,
// "j", before the page has moved the focus), and whatever was spoken before
// the summary.
function watchForSummary(logPath, mark, want, timeout = SPEECH_TIMEOUT_MS) {
  want = normalizeSpeech(want);
  return new Promise((resolve) => {
    let size = mark;
    let first = null;
    let done = false;
    const finish = (result) => {
      if (done) return;
      done = true;
      watcher.close();
      clearInterval(poll);
      clearTimeout(timer);
      resolve(result);
    };
    const check = () => {
      if (done) return;
      let now;
      try {
        now = statSync(logPath).size;
      } catch {
        return;
      }
      if (now === size) return;
      const seen = nowNs();
      first ??= seen;
      size = now;
      const lines = linesSince(logPath, mark);
      const at = lines.findIndex((line) => beginsSummary(line, want));
      if (at >= 0) finish({ seen, firstWrite: first, before: lines.slice(0, at), first: lines[at] });
    };
    const watcher = watch(logPath, check);
    const poll = setInterval(check, POLL_MS);
    const timer = setTimeout(() => finish({ seen: null, before: linesSince(logPath, mark), first: null }), timeout);
    check();
  });
}

// The capture voice's synthesis commands still running (one is "speaking").
function synthRunning(readerDir) {
  const script = path.join(readerDir, 'synth');
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(script) && alive(Number(entry))) return true;
    } catch {
      // Ended meanwhile.
    }
  }
  return false;
}

// Waits until nothing is spoken: for `quietFor` ms the log has not changed
// and no synthesis command has run (a long summary comes in pieces, one
// command each, with a short gap between them).
async function waitForSilence(reader, { quietFor = 400, timeout = 30000 } = {}) {
  const deadline = Date.now() + timeout;
  let size = reader.speech.mark();
  let since = Date.now();
  while (Date.now() < deadline) {
    await sleep(50);
    const now = reader.speech.mark();
    if (now !== size || synthRunning(reader.dir)) {
      size = now;
      since = Date.now();
    } else if (Date.now() - since >= quietFor) {
      return;
    }
  }
  log(`speech did not stop within ${timeout} ms`);
}

// The floor's page: the list as Lumo rendered it, the page's style rules,
// and the one line of key handling. The first item has the focus, as in Lumo.
function floorPage({ list, css, bodyClass }) {
  return `<!DOCTYPE html>
<html lang="pt-BR">
<head><meta charset="utf-8"><title>Bare list</title><style>${css}</style></head>
<body class="${bodyClass}">
${list}
<script>
addEventListener('keydown', (e) => { if (e.key === 'j') { e.preventDefault(); const items = [...document.querySelectorAll('[role="menuitem"]')]; items[items.indexOf(document.activeElement) + 1]?.focus(); } });
document.querySelector('[role="menuitem"]').focus();
</script>
</body>
</html>
`;
}

function startFloor(pagePath) {
  const child = spawn(FLOOR_BINARY, [pagePath], { stdio: ['ignore', 'pipe', 'inherit'] });
  const start = startTime(child.pid);
  const xid = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the floor window did not load its page within 30 s')), 30000);
    createInterface({ input: child.stdout }).on('line', (line) => {
      const found = /^window (0x[0-9a-f]+)$/.exec(line);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.once('exit', (code) => reject(new Error(`the floor window ended (${code})`)));
  });
  return {
    pid: child.pid,
    xid,
    async stop() {
      const all = [{ pid: child.pid, start }, ...descendants(child.pid)];
      signal(child.pid, 'SIGTERM');
      const left = await waitUntilGone(all, 5000);
      for (const { pid } of left) signal(pid, 'SIGKILL');
    },
  };
}

// Ids of running Orcas. Orca runs once per user: another one (a run of the
// accessibility tests) makes ours refuse to start.
function orcas() {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').trim() === 'orca' && alive(Number(entry))) found.push(Number(entry));
    } catch {
      // Ended meanwhile.
    }
  }
  return found;
}

// Starts the screen reader once no other Orca has run for a while (test
// files each start their own, with short gaps between them).
async function startReader({ quietFor = 20000, timeout = 30 * 60000 } = {}) {
  const deadline = Date.now() + timeout;
  let since = Date.now();
  let told = false;
  for (;;) {
    if (orcas().length > 0) {
      if (!told) log(`another Orca is running (${orcas().join(' ')}): waiting until none has run for ${quietFor / 1000} s`);
      told = true;
      since = Date.now();
    } else if (!told || Date.now() - since >= quietFor) {
      try {
        return await ScreenReader.start();
      } catch (error) {
        if (!/outro processo de leitor de tela/.test(error.message)) throw error;
        told = true;
        since = Date.now();
      }
    }
    if (Date.now() > deadline) throw new Error('another Orca kept running: giving up');
    await sleep(1000);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
  const network = networkState();
  if (!network) throw new Error('tests/net/state.json is absent: start the local network (bench/j_to_speech does)');
  if (!existsSync(FLOOR_BINARY)) throw new Error(`${FLOOR_BINARY} is missing (build the bench targets)`);

  const work = mkdtempSync(path.join(tmpdir(), 'lumo-j-to-speech-'));
  const keys = new KeyHelper();
  let reader = null;
  let session = null;
  let floor = null;
  try {
    reader = await startReader();
    // A fresh account that follows the seeded accounts: its first page
    // holds more items than the presses need.
    const user = await createAccount(network, 'jspeech');
    for (const account of network.accounts) await user.follow(account.did);
    const needed = (WARMUPS + RUNS) * 2 + 2;
    for (let tries = 0; ; tries += 1) {
      const feed = await xrpc(network.accountServer, 'app.bsky.feed.getTimeline',
        { token: user.token, query: { limit: '100' } });
      if (feed.feed.length >= needed) break;
      if (tries > 75) throw new Error(`the new account's timeline lists ${feed.feed.length} items, ${needed} needed`);
      await sleep(200);
    }

    reader.speech.redact(user.password);
    session = await startApp({ accountServer: network.accountServer });
    const app = session.app;
    await reader.speech.waitForSpeech('Pronto para login.', { timeout: 15000 });
    await fillLogin(app, user.handle, user.password);
    await reader.speech.waitForQuiet();
    let mark = reader.speech.mark();
    await pressKeys('Return');
    await reader.speech.waitForSpeech(/Feed carregado com \d+ posts\./, { after: mark, timeout: 30000 });
    const labelAt = (index) => app.execute(
      `return document.querySelectorAll('${ITEMS}')[arguments[0]]?.getAttribute('aria-label') ?? null`, index);
    await reader.speech.waitForSpeech(await labelAt(0), { after: mark, timeout: 10000 });

    const captured = await app.execute(`
      const list = document.getElementById('feed-items');
      const css = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules].map((rule) => rule.cssText)).join('\\n');
      return {
        list: list.outerHTML, css, bodyClass: document.body.className,
        labels: [...list.querySelectorAll('${ITEMS}')].map((item) => item.getAttribute('aria-label')),
        images: list.querySelectorAll('img').length,
      };`);
    if (captured.labels.length < needed) throw new Error(`Lumo lists ${captured.labels.length} items, ${needed} needed`);
    const pagePath = path.join(work, 'floor.html');
    writeFileSync(pagePath, floorPage(captured));
    log(`list of ${captured.labels.length} items (${captured.list.length} characters of markup, ` +
      `${captured.images} images, ${captured.css.length} characters of style rules)`);

    const lumoPid = session.app.appPids[0];
    const lumo = { name: 'lumo', xid: await keys.windowOf(lumoPid), index: 0, times: [], notes: new Map() };
    if (!lumo.xid) throw new Error(`no window of Lumo (pid ${lumoPid}) found`);
    floor = startFloor(pagePath);
    const bare = { name: 'bare WebKitGTK window', xid: await floor.xid, index: 0, times: [], notes: new Map() };
    log(`windows: lumo ${lumo.xid}, floor ${bare.xid}`);

    // Expected summaries: Lumo's read from its page before each press (the
    // page may have refreshed a label), the floor's from the captured list.
    lumo.labelAt = labelAt;
    bare.labelAt = async (index) => captured.labels[index] ?? null;

    // What was heard, other than the summary, before it: [text → count].
    const note = (side, text) => side.notes.set(text, (side.notes.get(text) ?? 0) + 1);

    // Gives the window the X input focus. Orca then speaks the window's name
    // (not its focused item), and on the next J first the list's name: so
    // each turn presses J twice and counts only the second, which always
    // follows a J in the same window. Both windows then move two items a
    // turn and speak the same summaries.
    let active = null;
    const activate = async (side) => {
      if (active === side) return false;
      await waitForSilence(reader);
      const before = reader.speech.mark();
      await keys.focus(side.xid);
      active = side;
      await waitForSilence(reader);
      note(side, `on focus switch: ${JSON.stringify(reader.speech.textSince(before))}`);
      return true;
    };

    const press = async (side, counted) => {
      const want = await side.labelAt(side.index + 1);
      if (want === null) throw new Error(`${side.name} has no item ${side.index + 1}`);
      await waitForSilence(reader);
      await sleep(200);
      const mark = reader.speech.mark();
      const watching = watchForSummary(reader.speech.logPath, mark, want);
      const pressed = await keys.press('j');
      const result = await watching;
      side.index += 1;
      const kind = counted ? 'counted J' : 'first J of a turn';
      if (result.seen === null) {
        note(side, `${kind}: summary not heard; heard ${JSON.stringify(result.before)}`);
        return null;
      }
      const ms = Number(result.seen - pressed.before) / 1e6;
      note(side, `${kind}: before the summary ${JSON.stringify(result.before)}`);
      const first = result.first;
      if (!(want.startsWith(first) || first.startsWith(want))) note(side, `${kind}: the summary began ${JSON.stringify(first)}`);
      if (counted) {
        side.times.push({
          index: side.index, ms, want,
          registryMs: Number(pressed.after - pressed.before) / 1e6,
          firstWriteMs: Number(result.firstWrite - pressed.before) / 1e6,
          echo: result.before[0] ?? null,
        });
      }
      return ms;
    };

    const measure = async (side, counted) => {
      await activate(side);
      await press(side, false);
      return press(side, counted);
    };

    for (let run = 0; run < WARMUPS + RUNS; run += 1) {
      const order = run % 2 === 0 ? [lumo, bare] : [bare, lumo];
      for (const side of order) {
        const ms = await measure(side, run >= WARMUPS);
        log(`${run < WARMUPS ? 'warm-up' : 'run'} ${run + 1} ${side.name}: ${ms === null ? 'not heard' : `${ms.toFixed(1)} ms`}`);
      }
    }

    // The same summaries on both sides.
    const differing = lumo.times.filter((each, i) => bare.times[i] && bare.times[i].want !== each.want).length;
    const floorMedian = median(bare.times.map((each) => each.ms));
    console.log(`## J to the first captured speech of the next summary (RUNS=${RUNS}, WARMUPS=${WARMUPS})`);
    console.log('| program | presses heard | median ms | min ms | max ms | ratio to floor |');
    console.log('|---|---|---|---|---|---|');
    for (const side of [bare, lumo]) {
      const ms = side.times.map((each) => each.ms);
      console.log(`| ${side.name} | ${ms.length} of ${RUNS} | ${median(ms).toFixed(1)} | ${Math.min(...ms).toFixed(1)} | ` +
        `${Math.max(...ms).toFixed(1)} | ${(median(ms) / floorMedian).toFixed(2)} |`);
    }
    const registry = [...lumo.times, ...bare.times].map((each) => each.registryMs);
    console.log(`\nThe registry's answer to the key request (inside the figures): median ${median(registry).toFixed(1)} ms.`);
    console.log('\nSplit at the first text written after the press (Orca\'s echo of the key, when it comes first):');
    console.log('| program | presses echoed first | press to echo, median ms | echo to summary, median ms |');
    console.log('|---|---|---|---|');
    for (const side of [bare, lumo]) {
      const echoed = side.times.filter((each) => each.echo !== null);
      const toEcho = echoed.map((each) => each.firstWriteMs);
      const after = echoed.map((each) => each.ms - each.firstWriteMs);
      console.log(`| ${side.name} | ${echoed.length} of ${side.times.length} | ` +
        `${echoed.length ? median(toEcho).toFixed(1) : '-'} | ${echoed.length ? median(after).toFixed(1) : '-'} |`);
    }
    if (differing) console.log(`${differing} presses had different summaries in the two windows.`);
    console.log('\nWhat Orca said besides the summaries (times):');
    for (const side of [lumo, bare]) {
      for (const [text, count] of side.notes) console.log(`- ${side.name}, ${text}: ${count}`);
    }
    if (process.env.KEEP) {
      writeFileSync(path.join(work, 'runs.json'), JSON.stringify({ lumo: lumo.times, floor: bare.times }, null, 1));
      writeFileSync(path.join(work, 'speech.log'), readFileSync(reader.speech.logPath));
    }
  } finally {
    keys.stop();
    await floor?.stop();
    await session?.stop();
    await reader?.stop();
    if (process.env.KEEP) log(`kept ${work}`);
    else rmSync(work, { recursive: true, force: true });
  }
}

await main();
