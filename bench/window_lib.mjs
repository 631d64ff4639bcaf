// Helpers shared by the benchmarks that drive the real window through the
// e2e library (tests/e2e/lib).
import { readFileSync } from 'node:fs';
import { descendants } from '../tests/e2e/lib/processes.mjs';

// What signedInApp expects of a test context: cleanups run at close().
export function scope() {
  const cleanups = [];
  return {
    t: { after: (fn) => cleanups.push(fn) },
    async close() {
      for (const fn of cleanups.reverse()) await fn();
    },
  };
}

// RSS, PSS and PSS split (anonymous, file, shared memory), in kB, of the app
// and all processes below it, as bench/startup sums them from smaps_rollup;
// also per process name.
export function appMemory(app) {
  const roots = app.appPids;
  const pids = [...roots, ...descendants(...roots).map(({ pid }) => pid)];
  const total = { rss: 0, pss: 0, anon: 0, file: 0, shmem: 0 };
  const byName = {};
  for (const pid of pids) {
    let rollup;
    let name;
    try {
      rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      continue; // Ended meanwhile.
    }
    const field = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
    const values = {
      rss: field('Rss'), pss: field('Pss'), anon: field('Pss_Anon'), file: field('Pss_File'), shmem: field('Pss_Shmem'),
    };
    byName[name] ??= { rss: 0, pss: 0, anon: 0, file: 0, shmem: 0, count: 0 };
    byName[name].count += 1;
    for (const key of Object.keys(total)) {
      total[key] += values[key];
      byName[name][key] += values[key];
    }
  }
  return { total, byName };
}
