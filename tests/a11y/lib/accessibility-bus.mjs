// The AT-SPI bus from Node: reads the app's accessible objects
// (accessible_objects.py) and presses real keys (press_keys.py). Both scripts
// need Debian's own Python, which has pyatspi.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const SYSTEM_PYTHON = process.env.LUMO_A11Y_PYTHON ?? '/usr/bin/python3';

function runScript(script, args, timeout) {
  return new Promise((resolve, reject) => {
    const file = path.join(import.meta.dirname, script);
    execFile(SYSTEM_PYTHON, [file, ...args], { encoding: 'utf8', timeout }, (error, stdout, stderr) => {
      if (error) {
        reject(new Error(`${script} failed (${error.code ?? error.signal}): ${stderr.trim() || error.message}`));
      } else {
        resolve(stdout);
      }
    });
  });
}

async function run(args, timeout) {
  const stdout = await runScript('accessible_objects.py', args, timeout);
  try {
    return JSON.parse(stdout);
  } catch (parseError) {
    throw new Error(`accessible_objects.py printed no JSON (${parseError.message}): ${stdout.slice(0, 500)}`);
  }
}

// Presses keys (GDK key names: 'Tab', 'Return', 'space', ...) as real X key
// events, which go to the focused window and are seen by the screen reader
// as a user's keys would be.
export async function pressKeys(...names) {
  await runScript('press_keys.py', names, 15000);
}

// Presses `chord` until the page has seen a keydown of `key`, at most
// `tries` times: now and then a key given to the registry never becomes an
// X event (the screen reader does not echo it and the page never sees it),
// and a key that never came tells nothing about the app. Returns the number
// of presses the page saw the key after, or 0 when it never did.
export async function pressUntilPageSees(app, chord, key, { tries = 3, wait = 2000 } = {}) {
  await app.execute(`if (!window.__keysSeen) {
    window.__keysSeen = [];
    document.addEventListener('keydown', (event) => window.__keysSeen.push(event.key), true);
  }`);
  const seen = () => app.execute('return window.__keysSeen.filter((each) => each === arguments[0]).length', key);
  const before = await seen();
  for (let press = 1; press <= tries; press += 1) {
    await pressKeys(chord);
    const deadline = Date.now() + wait;
    while (Date.now() < deadline) {
      if (await seen() > before) return press;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  return 0;
}

// The app's accessible objects with the given roles (all objects when
// `roles` is null), in tree order: [{role, name, description, states,
// attributes, depth}].
export async function accessibleObjects({ pids, roles, timeout = 10000 } = {}) {
  const args = [];
  for (const pid of pids ?? []) args.push('--pid', String(pid));
  if (roles === null) args.push('--all');
  else if (roles) args.push('--roles', roles.join(','));
  args.push('--timeout', String(timeout / 1000));
  const answer = await run(args, timeout + 15000);
  return answer.objects;
}

// Reads the objects again until `accept(objects)` is true: the page's
// objects appear on the bus, and change, a little after the page does.
export async function waitForObjects(accept, { what = 'the expected objects', timeout = 10000, ...options } = {}) {
  const deadline = Date.now() + timeout;
  let objects = [];
  for (;;) {
    objects = await accessibleObjects(options);
    if (accept(objects)) return objects;
    if (Date.now() >= deadline) break;
    await sleep(200);
  }
  const seen = objects.map((object) => `${object.role} ${JSON.stringify(object.name)}`).join('; ');
  throw new Error(`the accessibility bus did not show ${what} within ${timeout} ms; it showed: ${seen || 'nothing'}`);
}
