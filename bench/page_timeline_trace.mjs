// Where the time of the page's GetTimeline call goes: the app's UI process
// is traced with strace (system calls with their times only: `-s 0` prints
// no data, so no request, header or token is written) while the page asks
// FeedService.GetTimeline('', 100) through the bridge, RUNS times (default
// 10, after 2 warm-ups). For each call:
//
//   page asks      the page's performance.timeOrigin + now() before call()
//   connect        the worker thread connects to the account server
//   answer read    the worker's last read of the answer on that socket
//   worker ends    the worker's last system call (it exits after the reply
//                  is converted to text)
//   reply sent     the UI process's first sendmsg after that carrying a file
//                  descriptor: the reply to the web process (its payload
//                  travels in shared memory)
//   page has it    the page's time when call() resolved
//
// The bare getTimeline is timed from here between the calls, as in
// bench/page_timeline. Run through `TRACE=1 bench/page_timeline`, or after
// the local network is up: xvfb-run -a node bench/page_timeline_trace.mjs
// Needs strace and the right to trace the app (root, or ptrace_scope 0).
// With --seccomp-bpf only the traced calls stop the process, but those
// (the main loop's reads) still cost a little: the traced sum is a few ms
// above the untraced figures of bench/page_timeline.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { account, localNetwork } from '../tests/e2e/lib/fixtures.mjs';
import { inPage, signedInApp } from '../tests/e2e/lib/session.mjs';

const RUNS = Number(process.env.RUNS ?? 10);
const WARMUPS = Number(process.env.WARMUPS ?? 2);
const network = localNetwork();
const port = new URL(network.accountServer).port;

const cleanups = [];
const work = mkdtempSync(path.join(tmpdir(), 'lumo-trace-'));
const traceFile = path.join(work, 'strace.out');
try {
  // The bare call beside it, as in bench/page_timeline (token kept in memory).
  const alice = account(network, 'alice.test');
  const session = await fetch(new URL('/xrpc/com.atproto.server.createSession', network.accountServer), {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ identifier: alice.handle, password: alice.password }),
  }).then((response) => response.json());
  const token = session.accessJwt;
  const url = new URL('/xrpc/app.bsky.feed.getTimeline?algorithm=reverse-chronological&limit=100', network.accountServer);
  const { app } = await signedInApp({ after: (fn) => cleanups.push(fn) }, { handle: 'alice.test' });
  const [pid] = app.appPids;
  // --seccomp-bpf: only the traced calls stop the process.
  const strace = spawn('strace', ['-f', '--seccomp-bpf', '-ttt', '-s', '0', '-o', traceFile,
    '-e', 'trace=connect,sendto,recvfrom,sendmsg,recvmsg,close,exit', '-p', String(pid)], { stdio: 'ignore' });
  await sleep(2000);
  const calls = [];
  const bare = [];
  for (let i = 0; i < WARMUPS + RUNS; i += 1) {
    const started = performance.now();
    const response = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
    await response.arrayBuffer();
    if (!response.ok) throw new Error(`getTimeline: ${response.status}`);
    if (i >= WARMUPS) bare.push(performance.now() - started);
    await sleep(1000);
    const [asked, answered, posts, parse, textLength] = await inPage(app, `
      const asked = performance.timeOrigin + performance.now();
      const page = await call('FeedService', 'GetTimeline', '', 100);
      const answered = performance.timeOrigin + performance.now();
      // What the page would spend if the answer came as its JSON text.
      const text = JSON.stringify(page);
      const start = performance.now();
      JSON.parse(text);
      return [asked, answered, page.posts.length, performance.now() - start, text.length];`);
    if (posts !== 100) throw new Error(`GetTimeline gave ${posts} posts`);
    if (i >= WARMUPS) calls.push({ asked, answered, parse, textLength });
    await sleep(1500);
  }
  strace.kill('SIGINT');
  await new Promise((resolve) => strace.once('exit', resolve));

  // "<tid> <epoch seconds> <call>(<fd>, ..." lines; unfinished calls are
  // taken at their start.
  const events = readFileSync(traceFile, 'utf8').split('\n').map((line) => {
    const match = /^(\d+)\s+(\d+\.\d+)\s+(?:<\.\.\. )?(\w+)(?:\(|\s+resumed)(\d*)/.exec(line);
    if (!match) return null;
    return { tid: match[1], ms: Number(match[2]) * 1000, call: match[3], fd: match[4], line };
  }).filter(Boolean);

  const rows = [];
  for (const { asked, answered, parse } of calls) {
    const window = events.filter((e) => e.ms >= asked - 5 && e.ms <= answered + 5);
    const connect = window.find((e) => e.call === 'connect' && e.line.includes(`htons(${port})`));
    if (!connect) throw new Error('no connect to the account server in a call');
    const mine = window.filter((e) => e.tid === connect.tid);
    const reads = mine.filter((e) => e.call === 'recvfrom' && e.fd === connect.fd && !e.line.includes('EAGAIN'));
    const answerRead = reads[reads.length - 1];
    const workerEnds = mine[mine.length - 1];
    const reply = window.find((e) => e.ms > workerEnds.ms && e.call === 'sendmsg' && e.line.includes('cmsg'));
    if (!reply) throw new Error('no reply to the web process found in a call');
    rows.push({
      dispatch: connect.ms - asked,
      network: answerRead.ms - connect.ms,
      convert: workerEnds.ms - answerRead.ms,
      uiReply: reply.ms - workerEnds.ms,
      webSide: answered - reply.ms,
      total: answered - asked,
      parse,
    });
  }
  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  };
  const parts = [
    ['dispatch', 'page asks → worker connects (message to the UI process, method table, thread)'],
    ['network', 'connect → answer read (request, server, answer; 1 socket, new connection)'],
    ['convert', 'answer read → worker ends (decompress, parse, convert, write the JSON text)'],
    ['uiReply', 'worker ends → reply sent (UI main thread: JSON text to a JS value, serialised)'],
    ['webSide', 'reply sent → page has it (web process: message read, value rebuilt, promise)'],
    ['total', 'page asks → page has it'],
  ];
  rows.forEach((row, i) => { row.bare = bare[i]; });
  parts.push(['bare', 'bare getTimeline from Node, interleaved (not traced)']);
  parts.push(['parse', `for comparison: JSON.parse in the page of the answer as text (${calls[0].textLength} characters)`]);
  console.log(`## GetTimeline through the bridge under strace (${RUNS} calls after ${WARMUPS} warm-ups)`);
  console.log();
  console.log('| part | median ms | min ms | max ms |');
  console.log('|---|---|---|---|');
  for (const [key, label] of parts) {
    const values = rows.map((row) => row[key]);
    console.log(`| ${label} | ${median(values).toFixed(1)} | ${Math.min(...values).toFixed(1)} | ${Math.max(...values).toFixed(1)} |`);
  }
} finally {
  for (const fn of cleanups.reverse()) await fn();
  rmSync(work, { recursive: true, force: true });
}
