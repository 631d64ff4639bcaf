// A small W3C WebDriver client for the real app window, driven through
// WebKitWebDriver. Each AppSession starts its own driver and app instance.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { randomUUID } from 'node:crypto';
import { setTimeout as sleep } from 'node:timers/promises';
import path from 'node:path';
import { descendants, signal, startTime, waitUntilGone } from './processes.mjs';

// WebDriver's codes for the keys that have no character.
const KEY_CODES = {
  Shift: '\uE008', Ctrl: '\uE009', Alt: '\uE00A', Esc: '\uE00C', Enter: '\uE007', Space: '\uE00D',
  Up: '\uE013', Down: '\uE015', Left: '\uE012', Right: '\uE014', Home: '\uE011', End: '\uE010',
  Tab: '\uE004', Delete: '\uE017', F1: '\uE031', F5: '\uE035',
};

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
export const REPO_ROOT = path.resolve(import.meta.dirname, '../../..');
export const LUMO_BINARY = process.env.LUMO_BINARY ?? path.join(REPO_ROOT, 'build/lumo');

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Process ids whose command line holds the marker.
function pidsWithMarker(marker) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmdline.includes(marker)) pids.push(Number(entry));
    } catch {
      // The process ended meanwhile.
    }
  }
  return pids;
}

export class AppSession {
  // env: extra environment for the app (XDG_CONFIG_HOME, LUMO_ACCOUNT_SERVER, ...).
  static async start({ env = {}, args = [] } = {}) {
    const port = await freePort();
    const marker = `--instance=${randomUUID()}`;
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1', ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let driverErrors = '';
    driver.stderr.on('data', (chunk) => { driverErrors += chunk; });
    const session = new AppSession(`http://127.0.0.1:${port}`, driver, marker);
    await session.#waitForDriver(() => driverErrors);
    const created = await session.#request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: LUMO_BINARY, args: ['--automation', marker, ...args] },
          timeouts: { pageLoad: 3000, script: 30000, implicit: 0 },
        },
      },
    });
    session.id = created.sessionId;
    return session;
  }

  constructor(base, driver, marker) {
    this.base = base;
    this.driver = driver;
    this.marker = marker;
    this.id = null;
  }

  get appPids() {
    return pidsWithMarker(this.marker).filter((pid) => pid !== this.driver.pid);
  }

  async #waitForDriver(errors) {
    for (let attempt = 0; attempt < 100; attempt += 1) {
      try {
        const response = await fetch(`${this.base}/status`);
        if (response.ok) return;
      } catch {
        // Not listening yet.
      }
      await sleep(100);
    }
    throw new Error(`WebKitWebDriver did not start: ${errors()}`);
  }

  async #request(method, route, body) {
    let response;
    try {
      response = await fetch(`${this.base}${route}`, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(60000),
      });
    } catch (error) {
      // Which request went unanswered, so that a hang names its step.
      throw new Error(`${method} ${route}: ${error.message}`, { cause: error });
    }
    const answer = await response.json();
    if (!response.ok) {
      const error = new Error(`${method} ${route}: ${answer.value?.error}: ${answer.value?.message}`);
      error.webdriver = answer.value?.error;
      throw error;
    }
    return answer.value;
  }

  #session(method, route, body) {
    return this.#request(method, `/session/${this.id}${route}`, body);
  }

  execute(script, ...args) {
    return this.#session('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, ...args) {
    return this.#session('POST', '/execute/async', { script, args });
  }

  async find(selector) {
    const found = await this.#session('POST', '/element', { using: 'css selector', value: selector });
    return found[ELEMENT_KEY];
  }

  click(element) {
    return this.#session('POST', `/element/${element}/click`, {});
  }

  clear(element) {
    return this.#session('POST', `/element/${element}/clear`, {});
  }

  type(element, text) {
    return this.#session('POST', `/element/${element}/value`, { text });
  }

  // Presses key chords as a keyboard would, through WebDriver actions:
  // press('j'), press('Alt+1'), press('Ctrl+Shift+E'), press('F5').
  async press(...chords) {
    for (const chord of chords) {
      const parts = chord === '+' ? ['+'] : chord.split('+');
      const key = parts.pop();
      const codes = [...parts.map((name) => KEY_CODES[name]), KEY_CODES[key] ?? key];
      if (codes.some((code) => code === undefined)) throw new Error(`unknown key in ${chord}`);
      const actions = [
        ...codes.map((value) => ({ type: 'keyDown', value })),
        ...codes.reverse().map((value) => ({ type: 'keyUp', value })),
      ];
      await this.#session('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
      await this.#session('DELETE', '/actions');
    }
  }

  url() {
    return this.#session('GET', '/url');
  }

  navigate(url) {
    return this.#session('POST', '/url', { url });
  }

  // Polls a page expression until it is truthy; returns its value. A poll
  // cut short by the page unloading (a reload under way) counts as not yet.
  async waitFor(expression, { timeout = 15000, what = expression } = {}) {
    const deadline = Date.now() + timeout;
    let value;
    while (Date.now() < deadline) {
      try {
        value = await this.execute(`return (${expression});`);
      } catch (error) {
        if (error.webdriver !== 'no such frame') throw error;
        value = undefined;
      }
      if (value) return value;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what} (last value: ${JSON.stringify(value)})`);
  }

  // Ends the app by its own process id and waits until it and the web
  // view's helper processes are gone (they write into the data folder until
  // then; nothing reaps them on these machines).
  async quit() {
    const app = this.appPids.map((pid) => ({ pid, start: startTime(pid) }));
    const all = [...app, ...descendants(...app.map(({ pid }) => pid))];
    try {
      if (this.id) await this.#request('DELETE', `/session/${this.id}`);
    } catch {
      // The app may already be gone.
    }
    for (const { pid } of app) signal(pid, 'SIGTERM');
    const left = await waitUntilGone(all, 10000);
    for (const { pid } of left) signal(pid, 'SIGKILL');
    await waitUntilGone(left, 2000);
    this.driver.kill('SIGTERM');
  }
}
