// A private sound server whose only output is a null sink, and a recording of
// what plays into it: an app started with `sink.env` plays there, and a test
// hears whether a sound came and which (its pitch). Needs pulseaudio and
// parec (pulseaudio-utils).
import { spawn, execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const RATE = 48000;
const BYTES_PER_SAMPLE = 2;  // 16-bit mono
const SINK = 'lumo_test';
// Peaks are fractions of full scale; the default pack plays at -8 dB.
const SILENCE_BELOW = 0.02;

function serverAnswers(server) {
  try {
    execFileSync('pactl', ['--server', server, 'info'], { stdio: 'ignore', timeout: 2000 });
    return true;
  } catch {
    return false;
  }
}

function samplesOf(buffer) {
  const samples = new Float32Array(Math.floor(buffer.length / BYTES_PER_SAMPLE));
  for (let i = 0; i < samples.length; i += 1) samples[i] = buffer.readInt16LE(i * BYTES_PER_SAMPLE) / 32768;
  return samples;
}

// The pitch around the loudest sample, from the autocorrelation of 10 ms
// there: the first lag whose correlation comes near the best one, between
// 160 Hz and 2.4 kHz. What tells one event's tone from another's.
const SPAN = RATE / 100;
const SHORTEST_LAG = RATE / 2400;
const LONGEST_LAG = RATE / 160;

function pitchOf(samples) {
  let loudest = 0;
  samples.forEach((sample, i) => {
    if (Math.abs(sample) > Math.abs(samples[loudest])) loudest = i;
  });
  const from = Math.max(0, Math.min(loudest - SPAN / 2, samples.length - SPAN - LONGEST_LAG));
  const correlation = (lag) => {
    let sum = 0;
    for (let i = from; i < from + SPAN; i += 1) sum += samples[i] * (samples[i + lag] ?? 0);
    return sum;
  };
  const scores = [];
  for (let lag = SHORTEST_LAG; lag <= LONGEST_LAG; lag += 1) scores.push([lag, correlation(lag)]);
  const best = Math.max(...scores.map(([, score]) => score));
  if (!(best > 0)) return 0;
  const lag = scores.find(([at, score], i) => score >= 0.9 * best
    && score >= (scores[i - 1]?.[1] ?? -Infinity) && score >= (scores[i + 1]?.[1] ?? -Infinity))?.[0];
  return lag ? RATE / lag : 0;
}

export async function startSoundSink() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'lumo-sound-'));
  const socket = path.join(dir, 'native');
  const server = `unix:${socket}`;
  const env = { ...process.env, XDG_RUNTIME_DIR: dir, HOME: dir, PULSE_SERVER: server };
  const daemon = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--log-target=stderr', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', `module-null-sink sink_name=${SINK} rate=${RATE} channels=1`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let daemonLog = '';
  daemon.stderr.on('data', (chunk) => { daemonLog += chunk; });
  const deadline = Date.now() + 10000;
  while (!serverAnswers(server)) {
    if (daemon.exitCode !== null || Date.now() > deadline) {
      daemon.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
      throw new Error(`the test's sound server did not start: ${daemonLog.slice(-2000)}`);
    }
    await sleep(100);
  }
  const capture = path.join(dir, 'capture.raw');
  const out = openSync(capture, 'w');
  const recorder = spawn('parec', ['--server', server, '-d', `${SINK}.monitor`, '--raw', '--format=s16le',
    `--rate=${RATE}`, '--channels=1', '--latency-msec=20'], { env, stdio: ['ignore', out, 'ignore'] });
  closeSync(out);
  // A new null sink hands over its first second or two in batches.
  await sleep(2000);

  const size = () => statSync(capture).size;
  const since = (mark) => {
    const length = size() - mark;
    const buffer = Buffer.alloc(Math.max(0, length));
    const fd = openSync(capture, 'r');
    try {
      readSync(fd, buffer, 0, buffer.length, mark);
    } finally {
      closeSync(fd);
    }
    return samplesOf(buffer);
  };
  const peakOf = (samples) => samples.reduce((peak, sample) => Math.max(peak, Math.abs(sample)), 0);

  return {
    // What the app needs in its environment to play into the sink.
    env: { PULSE_SERVER: server, PULSE_SINK: SINK },
    // The recording's position now: what plays from now on comes after it.
    mark: () => size() - (size() % BYTES_PER_SAMPLE),
    // Waits until a sound has played since `mark`, and a little more so that
    // it is whole; its peak and pitch. Fails after `timeout` with the peak.
    async heard(mark, { timeout = 8000 } = {}) {
      const until = Date.now() + timeout;
      for (;;) {
        const samples = since(mark);
        if (peakOf(samples) >= SILENCE_BELOW) {
          await sleep(600);
          const whole = since(mark);
          return { peak: peakOf(whole), pitch: pitchOf(whole) };
        }
        if (Date.now() > until) throw new Error(`no sound within ${timeout} ms (peak ${peakOf(samples).toFixed(4)})`);
        await sleep(100);
      }
    },
    // The loudest sample since `mark`, after waiting `ms`.
    async peakOver(mark, ms) {
      await sleep(ms);
      return peakOf(since(mark));
    },
    async stop() {
      recorder.kill('SIGINT');
      daemon.kill('SIGTERM');
      await sleep(200);
      for (const child of [recorder, daemon]) if (child.exitCode === null) child.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
