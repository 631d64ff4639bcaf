// The program's command line: --help, --version and the refusal of unknown
// options, run on the built binary (build/lumo, or LUMO_BINARY).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const REPO_ROOT = path.resolve(import.meta.dirname, '../..');
const LUMO_BINARY = process.env.LUMO_BINARY ?? path.join(REPO_ROOT, 'build/lumo');

// Runs lumo without a display and with a data folder of its own, so that
// nothing here can open a window or touch the user's data.
// `input` is what standard input holds; the account server refuses every
// connection at once, so no call leaves the machine.
function lumo(t, ...args) {
  return lumoWithInput(t, '', ...args);
}

function lumoWithInput(t, input, ...args) {
  const configHome = mkdtempSync(path.join(tmpdir(), 'lumo-cli-'));
  t.after(() => rmSync(configHome, { recursive: true, force: true }));
  const env = { ...process.env, XDG_CONFIG_HOME: configHome, LUMO_ACCOUNT_SERVER: 'http://127.0.0.1:9' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return spawnSync(LUMO_BINARY, args, { env, input, encoding: 'utf8', timeout: 30000 });
}

function sourceFiles(dir) {
  return readdirSync(dir, { recursive: true })
    .filter((name) => /\.(cpp|h)$/.test(name))
    .map((name) => path.join(dir, name));
}

// Every LUMO_ variable the program reads, whether through getenv or through
// the settings' own reader (Setting, DidSetting).
function settingsReadBySource() {
  const names = new Set();
  for (const file of sourceFiles(path.join(REPO_ROOT, 'src'))) {
    for (const match of readFileSync(file, 'utf8').matchAll(/(?:getenv|Setting)\(\s*"(LUMO_[A-Z0-9_]+)"/g)) {
      names.add(match[1]);
    }
  }
  return [...names].sort();
}

// The Settings table of the README: variable and, where it is one text, its default.
function readmeSettings() {
  const readme = readFileSync(path.join(REPO_ROOT, 'README.md'), 'utf8');
  return [...readme.matchAll(/^\| `(LUMO_[A-Z0-9_]+)` \| (?:`([^`]+)`)?/gm)]
    .map(([, name, fallback]) => ({ name, fallback }));
}

function projectVersion() {
  const cmake = readFileSync(path.join(REPO_ROOT, 'CMakeLists.txt'), 'utf8');
  return cmake.match(/^project\(lumo VERSION (\S+)/m)[1];
}

// The help's paragraph on one variable: its line and the indented lines below.
function helpEntry(help, name) {
  const match = help.match(new RegExp(`^  ${name} .*(?:\\n {20,}.*)*`, 'm'));
  return match?.[0] ?? '';
}

test('--help prints the usage and exits 0', (t) => {
  const result = lumo(t, '--help');
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stderr, '');
  assert.match(result.stdout, /^Uso:\n/);
  assert.match(result.stdout, /lumo call Serviço\.Método '\[args JSON\]'/);
  assert.match(result.stdout, /--version/);
  assert.match(result.stdout, /Alt\+F1/);
});

test('--help lists every setting the program reads', (t) => {
  const settings = settingsReadBySource();
  // The search itself must find the known settings, or the check below proves nothing.
  assert.ok(settings.includes('LUMO_ACCOUNT_SERVER') && settings.includes('LUMO_POLL_SECONDS'), String(settings));
  const help = lumo(t, '--help').stdout;
  for (const name of settings) {
    assert.match(helpEntry(help, name), /\(padrão: [^)]+\)/, `${name} with its default in --help`);
  }
});

test('--help gives the defaults of the README\'s Settings table', (t) => {
  const rows = readmeSettings();
  assert.ok(rows.length >= 7, 'the README\'s Settings table was found');
  const help = lumo(t, '--help').stdout;
  for (const { name, fallback } of rows) {
    const entry = helpEntry(help, name);
    assert.notEqual(entry, '', `${name} in --help`);
    if (fallback) assert.ok(entry.includes(`(padrão: ${fallback})`), `${name}: ${entry}`);
  }
});

test('the manual page describes every setting the program reads', () => {
  const manual = readFileSync(path.join(REPO_ROOT, 'data/lumo.1'), 'utf8');
  for (const name of settingsReadBySource()) assert.ok(manual.includes(`.B ${name}\n`), name);
});

test('--version prints the project\'s version', (t) => {
  const result = lumo(t, '--version');
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, `lumo ${projectVersion()}\n`);
});

test('the AppStream data\'s newest release is the project\'s version', () => {
  const metainfo = readFileSync(path.join(REPO_ROOT, 'data/org.lumo.Lumo.metainfo.xml'), 'utf8');
  assert.equal(metainfo.match(/<release version="([^"]+)"/)[1], projectVersion());
});

test('an unknown option or argument is refused in Portuguese with status 2', async (t) => {
  const cases = [
    { args: ['--bogus'], refusal: 'lumo: opção desconhecida: --bogus' },
    { args: ['-x'], refusal: 'lumo: opção desconhecida: -x' },
    { args: ['--automation', '--verbose'], refusal: 'lumo: opção desconhecida: --verbose' },
    { args: ['--instance'], refusal: 'lumo: opção desconhecida: --instance' },
    { args: ['janela'], refusal: 'lumo: argumento inesperado: janela' },
    // A control character is written escaped, never sent to the terminal.
    { args: ['--\x1b[2J'], refusal: 'lumo: opção desconhecida: --\\x1b[2J' },
  ];
  for (const { args, refusal } of cases) {
    await t.test(JSON.stringify(args), (t) => {
      const result = lumo(t, ...args);
      assert.equal(result.status, 2);
      assert.equal(result.stdout, '');
      assert.equal(result.stderr, `${refusal}\nUse "lumo --help" para ver as opções.\n`);
    });
  }
});

// The program the tests run is built with --automation (LUMO_AUTOMATION);
// the package's is not, and refuses it (tests/package/run).
test('the test build takes --automation and its help lists it', (t) => {
  assert.match(lumo(t, '--help').stdout, /^  --automation {2,}permite que o WebKitWebDriver controle a janela/m);
  const result = lumo(t, '--automation', '--version');
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stdout, `lumo ${projectVersion()}\n`);
});

test('--help and --version win over the window options', (t) => {
  assert.match(lumo(t, '--automation', '--help').stdout, /^Uso:/);
  assert.equal(lumo(t, '--instance=x', '--version').stdout, `lumo ${projectVersion()}\n`);
});

test('`lumo call` reads its arguments from standard input when they are "-"', (t) => {
  const login = lumoWithInput(t, '["ana.test", "uma senha", false]', 'call', 'AuthService.Login', '-');
  assert.equal(login.status, 1, login.stderr);
  assert.equal(login.stdout, '');
  assert.match(login.stderr, /^login failed: /);

  const broken = lumoWithInput(t, '["ana.test", ', 'call', 'AuthService.Login', '-');
  assert.equal(broken.status, 2);
  assert.equal(broken.stderr, 'arguments are not valid JSON\n');
});

test('a password from standard input that is not UTF-8 is refused with status 1', (t) => {
  const result = lumoWithInput(t, Buffer.from([0x73, 0x65, 0xff, 0xfe, 0x0a]), 'call', 'AuthService.Login',
    '["ana.test", "-", false]');
  assert.equal(result.status, 1);
  assert.equal(result.signal, null);
  assert.equal(result.stdout, '');
  assert.equal(result.stderr, 'lumo: a senha lida da entrada padrão não é texto UTF-8\n');
});
