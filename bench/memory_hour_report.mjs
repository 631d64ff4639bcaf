// The summary of bench/memory_hour's readings: memory at the start and the
// end and its growth per hour, by process and in all, and the growth split
// between the readings with a page of posts loaded in between and the
// others. Printed by bench/memory_hour.mjs at the end of a run, or again
// from its file:
//   node bench/memory_hour_report.mjs bench/data/memory-hour.json
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

// A page of 100 loaded between two readings adds at least this many
// articles; the neighbour's posts on top add one at a time.
const LOADED = 50;

const mib = (kb) => (kb / 1024).toFixed(1);
const signed = (value) => `${value >= 0 ? '+' : ''}${value.toFixed(1)}`;
const sum = (values) => values.reduce((a, b) => a + b, 0);

// Least-squares slope of values (kB) over hours, in MiB per hour.
function slope(hours, values) {
  const mx = sum(hours) / hours.length;
  const my = sum(values) / values.length;
  const sxx = sum(hours.map((x) => (x - mx) ** 2));
  return sum(hours.map((x, i) => (x - mx) * (values[i] - my))) / sxx / 1024;
}

// What the warm-up cost, in all: from the first reading to the hour's start.
function warmUpLine(before, start) {
  return `Warm-up: ${((start.seconds - before.seconds) / 60).toFixed(1)} min of the same use before the hour ` +
    `(${start.presses - before.presses} J presses, articles ${before.articles} → ${start.articles}): all processes ` +
    `RSS ${mib(before.total.rss)} → ${mib(start.total.rss)} MiB, anonymous ${mib(before.total.anon)} → ` +
    `${mib(start.total.anon)} MiB; not counted below.`;
}

export function report({ ticks, actions, samples: readings }) {
  // The hour runs from the reading taken as it starts (the first one when
  // there was no warm-up).
  const hourFrom = Math.max(0, readings.findIndex((s) => s.what === 'start'));
  const samples = readings.slice(hourFrom);
  const first = samples[0];
  const last = samples[samples.length - 1];
  const hours = (last.seconds - first.seconds) / 3600;
  const perHour = (kb) => signed(kb / 1024 / hours);
  const loads = samples.slice(1).map((s, i) => s.articles - samples[i].articles >= LOADED);
  const quietHours = sum(samples.slice(1).map((s, i) => (loads[i] ? 0 : s.seconds - samples[i].seconds))) / 3600;
  const loaded = sum(samples.slice(1).map((s, i) => (loads[i] ? s.articles - samples[i].articles : 0)));

  console.log(`## ${ticks} poller ticks (${(hours * 60).toFixed(1)} min measured), ${last.presses - first.presses} J presses, neighbour: ` +
    `${actions.post} posts, ${actions.like} likes, ${actions.chat} chat messages, ${actions.failed} failed`);
  console.log();
  console.log(`Events the page received: ${JSON.stringify(last.events)}; articles listed ${first.articles} → ${last.articles}, ` +
    `focus at ${last.focused}, elements in the document ${first.nodes} → ${last.nodes}; load average ` +
    `${first.load.toFixed(2)} → ${last.load.toFixed(2)} (${Math.min(...samples.map((s) => s.load)).toFixed(2)}–` +
    `${Math.max(...samples.map((s) => s.load)).toFixed(2)}); ${samples.length} readings.`);
  console.log();
  if (hourFrom > 0) {
    console.log(warmUpLine(readings[0], first));
    console.log();
  }
  // PSS moves with what other programs map too (the other WebKit instances
  // on the machine share its libraries), so growth is followed in the
  // anonymous part and in RSS.
  console.log('| process | RSS start → end MiB | RSS growth MiB/h | PSS start → end MiB | PSS growth MiB/h | ' +
    'anonymous PSS start → end MiB | anonymous growth MiB/h | anonymous slope MiB/h | ' +
    'anonymous per 100 articles loaded MiB | anonymous growth without a page loaded MiB/h |');
  console.log('|---|---|---|---|---|---|---|---|---|---|');
  const names = Object.keys(last.byName).sort((a, b) => last.byName[b].pss - last.byName[a].pss);
  for (const [name, pick] of [...names.map((n) => [n, (s) => s.byName[n]]), ['all', (s) => s.total]]) {
    if (samples.some((s) => !pick(s))) {
      console.log(`| ${name} | not present in every reading |||||||||`);
      continue;
    }
    const a = pick(first);
    const b = pick(last);
    const steps = samples.slice(1).map((s, i) => pick(s).anon - pick(samples[i]).anon);
    const withLoads = sum(steps.filter((_, i) => loads[i]));
    const without = sum(steps.filter((_, i) => !loads[i]));
    console.log(`| ${name} | ${mib(a.rss)} → ${mib(b.rss)} | ${perHour(b.rss - a.rss)} | ${mib(a.pss)} → ${mib(b.pss)} | ` +
      `${perHour(b.pss - a.pss)} | ${mib(a.anon)} → ${mib(b.anon)} | ${perHour(b.anon - a.anon)} | ` +
      `${signed(slope(samples.map((s) => s.seconds / 3600), samples.map((s) => pick(s).anon)))} | ` +
      `${loaded ? signed((withLoads / 1024 / loaded) * 100) : 'n/a'} | ${quietHours ? signed(without / 1024 / quietHours) : 'n/a'} |`);
  }
  console.log();
  console.log(`${loads.filter(Boolean).length} of ${loads.length} spans between readings had a page loaded ` +
    `(${loaded} articles); the others cover ${(quietHours * 60).toFixed(1)} min.`);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  report(JSON.parse(readFileSync(process.argv[2], 'utf8')));
}
