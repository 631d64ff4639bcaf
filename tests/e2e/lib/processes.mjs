// Small helpers over /proc: processes are told apart by id and start time
// (an id can be reused), and a zombie counts as ended (nothing reaps the
// web view's helpers on these machines).
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

// The fields of /proc/<pid>/stat after the command name, or null.
function statFields(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  } catch {
    return null;
  }
}

export function startTime(pid) {
  return statFields(pid)?.[19] ?? null;
}

// Whether the process is still running (not ended, not a zombie, and not
// replaced by another one with the same id).
export function alive(pid, start = null) {
  const fields = statFields(pid);
  if (!fields || fields[0] === 'Z') return false;
  return start === null || fields[19] === start;
}

// The processes below `roots` (children, theirs, ...): [{ pid, start }].
export function descendants(...roots) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = Number(statFields(entry)?.[1]);
    if (!parent) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [];
  const queue = roots.flatMap((root) => children.get(root) ?? []);
  while (queue.length > 0) {
    const pid = queue.shift();
    found.push({ pid, start: startTime(pid) });
    queue.push(...(children.get(pid) ?? []));
  }
  return found;
}

export function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // Already gone.
  }
}

// Waits until every listed process has ended; resolves with those that
// have not after `timeout` ms.
export async function waitUntilGone(processes, timeout) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const left = processes.filter(({ pid, start }) => alive(pid, start));
    if (left.length === 0 || Date.now() >= deadline) return left;
    await sleep(50);
  }
}
