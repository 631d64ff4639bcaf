// The newcomer's first run: `scripts/run --local-network` builds, brings the
// local network up, prints the demo account and opens the window (which
// here closes again once its page has loaded, LUMO_QUIT_WHEN_LOADED).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { REPO_ROOT } from './lib/webdriver.mjs';
import { freshConfigHome, localNetwork } from './lib/fixtures.mjs';

function runScript(env) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(REPO_ROOT, 'scripts/run'), ['--local-network'], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, stdout, stderr }));
  });
}

test('scripts/run --local-network prints the demo account and opens the window', async () => {
  const network = localNetwork();
  const demo = network.accounts.find((account) => account.appPassword);
  assert.ok(demo, 'the local network seeds an account with an app password');

  const { status, stdout, stderr } = await runScript({
    XDG_CONFIG_HOME: freshConfigHome(),
    LUMO_QUIT_WHEN_LOADED: '1',
  });
  // The output holds the demo password: it is checked, never printed.
  assert.equal(status, 0, `scripts/run ended with ${status}; its last error lines:\n${stderr.split('\n').slice(-5).join('\n')}`);
  const lines = stdout.split('\n');
  assert.ok(lines.includes(`Rede local em ${network.accountServer}`), 'the account server is named');
  assert.ok(lines.includes(`Conta de demonstração: ${demo.handle}`), 'the demo handle is printed');
  assert.ok(lines.includes(`Senha de aplicativo:   ${demo.appPassword}`), 'the demo app password is printed');
});
