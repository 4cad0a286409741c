import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { TestHome } from './desktop';

// A private PulseAudio server in a test home, whose only sink is a null sink: what the
// program plays there can be recorded back from the sink's monitor.

export const TEST_SINK = 'orvane_test';
export const RATE = 44100;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export class PulseServer {
  private constructor(
    private readonly server: ChildProcess,
    private readonly home: TestHome,
  ) {}

  static async start(home: TestHome): Promise<PulseServer> {
    const server = spawn(
      'pulseaudio',
      ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes', '--log-target=stderr',
        '-L', `module-null-sink sink_name=${TEST_SINK} rate=${RATE} channels=2`, '-L', 'module-native-protocol-unix'],
      { env: home.env, stdio: ['ignore', 'ignore', 'ignore'] },
    );
    const socket = join(home.env.XDG_RUNTIME_DIR!, 'pulse', 'native');
    for (let i = 0; i < 100 && !existsSync(socket); i++) await sleep(50);
    const pulse = new PulseServer(server, home);
    execFileSync('pactl', ['set-default-sink', TEST_SINK], { env: home.env });
    return pulse;
  }

  /** Records the sink's monitor as 16-bit stereo until `stop` is called; `started`
   *  settles once the first bytes arrived (the recorder takes a while to connect). */
  record(): { started: Promise<void>; stop: () => Promise<Float32Array> } {
    const recorder = spawn('parec', ['-d', `${TEST_SINK}.monitor`, '--format=s16le', `--rate=${RATE}`, '--channels=2', '--raw', '--latency-msec=20'], {
      env: this.home.env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const chunks: Buffer[] = [];
    let markStarted: () => void = () => {};
    const started = new Promise<void>((resolve) => (markStarted = resolve));
    recorder.stdout!.on('data', (chunk: Buffer) => {
      chunks.push(chunk);
      markStarted();
    });
    return {
      started,
      stop: async () => {
        recorder.kill('SIGINT');
        await new Promise((r) => recorder.on('exit', r));
        const bytes = Buffer.concat(chunks);
        // Left channel only, as floats in -1..1.
        const frames = Math.floor(bytes.length / 4);
        const left = new Float32Array(frames);
        for (let i = 0; i < frames; i++) left[i] = bytes.readInt16LE(i * 4) / 32768;
        return left;
      },
    };
  }

  stop(): void {
    this.server.kill('SIGTERM');
  }
}

/** The span where the signal's 10 ms RMS stays above `threshold`, with its RMS level. */
export function soundingSpan(samples: Float32Array, threshold = 0.01): { seconds: number; rmsDb: number } {
  const window = Math.round(RATE / 100);
  let first = -1;
  let last = -1;
  let sum = 0;
  let count = 0;
  for (let start = 0; start + window <= samples.length; start += window) {
    let energy = 0;
    for (let i = start; i < start + window; i++) energy += samples[i] * samples[i];
    const rms = Math.sqrt(energy / window);
    if (rms > threshold) {
      if (first < 0) first = start;
      last = start + window;
      sum += energy;
      count += window;
    }
  }
  if (first < 0) return { seconds: 0, rmsDb: -Infinity };
  return { seconds: (last - first) / RATE, rmsDb: 20 * Math.log10(Math.sqrt(sum / count)) };
}
