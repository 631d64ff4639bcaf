// Shared fixtures for tests of the real window: the local network's state,
// throwaway configuration folders and a stand-in default browser.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { REPO_ROOT } from './webdriver.mjs';

export function localNetwork() {
  const statePath = process.env.LUMO_NET_STATE ?? path.join(REPO_ROOT, 'tests/net/state.json');
  if (!existsSync(statePath)) throw new Error(`the local network is not up: no ${statePath} (tests/net/up)`);
  return JSON.parse(readFileSync(statePath, 'utf8'));
}

export function account(network, handle) {
  const found = network.accounts.find((each) => each.handle === handle);
  if (!found) throw new Error(`no seeded account ${handle}`);
  return found;
}

const configHomes = [];
// Removed when the test file ends, after every app has quit.
process.on('exit', () => {
  for (const dir of configHomes) rmSync(dir, { recursive: true, force: true });
});

// A configuration home of its own for one app instance; the app keeps its
// data (session store, page storage) under it.
export function freshConfigHome() {
  const dir = mkdtempSync(path.join(tmpdir(), 'lumo-e2e-'));
  configHomes.push(dir);
  return dir;
}

// Registers a default browser for http(s) in the given homes that only
// writes each address it is given to a file, so a test can see that a link
// went to the browser and not into the window.
export function standInBrowser(configHome) {
  const dataHome = path.join(configHome, 'data');
  const opened = path.join(configHome, 'opened-addresses.txt');
  const script = path.join(configHome, 'stand-in-browser');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(path.join(dataHome, 'applications'), { recursive: true });
  writeFileSync(path.join(dataHome, 'applications', 'lumo-stand-in-browser.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Stand-in browser', `Exec=${script} %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', '',
  ].join('\n'));
  writeFileSync(path.join(configHome, 'mimeapps.list'), [
    '[Default Applications]',
    'x-scheme-handler/http=lumo-stand-in-browser.desktop',
    'x-scheme-handler/https=lumo-stand-in-browser.desktop', '',
  ].join('\n'));
  return {
    env: { XDG_DATA_HOME: dataHome },
    opened: () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []),
  };
}
