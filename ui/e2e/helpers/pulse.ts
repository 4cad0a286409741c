import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { TestHome } from './desktop';

// A private PulseAudio server in a test home whose sinks are null sinks (by default one,
// TEST_SINK): what the program plays there can be recorded back from a sink's monitor.

export const TEST_SINK = 'orvane_test';
export const RATE = 44100;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export class PulseServer {
  private constructor(
    private readonly server: ChildProcess,
    private readonly home: TestHome,
  ) {}

  /** Starts the server with null sinks named `sinks`, the first of them the default. */
  static async start(home: TestHome, sinks: string[] = [TEST_SINK]): Promise<PulseServer> {
    const server = spawn(
      'pulseaudio',
      ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes', '--log-target=stderr',
        ...sinks.flatMap((name) => ['-L', nullSinkModule(name)]), '-L', 'module-native-protocol-unix'],
      { env: home.env, stdio: ['ignore', 'ignore', 'ignore'] },
    );
    const socket = join(home.env.XDG_RUNTIME_DIR!, 'pulse', 'native');
    for (let i = 0; i < 100 && !existsSync(socket); i++) await sleep(50);
    const pulse = new PulseServer(server, home);
    pulse.pactl('set-default-sink', sinks[0]);
    return pulse;
  }

  pactl(...args: string[]): string {
    return execFileSync('pactl', args, { env: this.home.env }).toString();
  }

  /** Adds a null sink named (and described as) `name`. */
  loadSink(name: string): void {
    const [module, ...options] = nullSinkModule(name).split(' ');
    this.pactl('load-module', module, ...options);
  }

  /** Removes the null sink `name`, as an audio interface that is unplugged. */
  unloadSink(name: string): void {
    const line = this.pactl('list', 'short', 'modules')
      .split('\n')
      .find((row) => row.split('\t')[1] === 'module-null-sink' && row.includes(`sink_name=${name} `));
    if (!line) throw new Error(`no null sink ${name}`);
    this.pactl('unload-module', line.split('\t')[0]);
  }

  /** The playing streams: their sink's name and the process that opened them. */
  streams(): { sink: string; processId: number; binary: string; role: string }[] {
    const sinks = JSON.parse(this.pactl('-f', 'json', 'list', 'sinks')) as { index: number; name: string }[];
    const inputs = JSON.parse(this.pactl('-f', 'json', 'list', 'sink-inputs')) as {
      sink: number;
      properties: Record<string, string>;
    }[];
    return inputs.map((input) => ({
      sink: sinks.find((sink) => sink.index === input.sink)?.name ?? '',
      processId: Number(input.properties['application.process.id']),
      binary: input.properties['application.process.binary'] ?? '',
      role: input.properties['media.role'] ?? '',
    }));
  }

  /** Records a sink's monitor as 16-bit stereo until `stop` is called; `started`
   *  settles once the first bytes arrived (the recorder takes a while to connect), and
   *  `startedAt` is then the wall-clock time of the recording's first frame. */
  record(sink = TEST_SINK): { started: Promise<void>; startedAt: () => number; stop: () => Promise<Float32Array> } {
    const recorder = spawn('parec', ['-d', `${sink}.monitor`, '--format=s16le', `--rate=${RATE}`, '--channels=2', '--raw', '--latency-msec=20'], {
      env: this.home.env,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const chunks: Buffer[] = [];
    let markStarted: () => void = () => {};
    let firstFrameAt = 0;
    const started = new Promise<void>((resolve) => (markStarted = resolve));
    recorder.stdout!.on('data', (chunk: Buffer) => {
      if (chunks.length === 0) firstFrameAt = Date.now() - (chunk.length / 4 / RATE) * 1000;
      chunks.push(chunk);
      markStarted();
    });
    return {
      started,
      startedAt: () => firstFrameAt,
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

function nullSinkModule(name: string): string {
  return `module-null-sink sink_name=${name} rate=${RATE} channels=2 sink_properties=device.description=${name}`;
}

/** The start of each 10 ms block, in seconds, whose RMS lies above `threshold`. */
export function soundingBlocks(samples: Float32Array, threshold = 0.01): number[] {
  const window = Math.round(RATE / 100);
  const blocks: number[] = [];
  for (let start = 0; start + window <= samples.length; start += window) {
    let energy = 0;
    for (let i = start; i < start + window; i++) energy += samples[i] * samples[i];
    if (Math.sqrt(energy / window) > threshold) blocks.push(start / RATE);
  }
  return blocks;
}

/** The span where the signal's 10 ms RMS stays above `threshold`, with its RMS level. */
export function soundingSpan(samples: Float32Array, threshold = 0.01): { seconds: number; heard: number; rmsDb: number } {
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
  if (first < 0) return { seconds: 0, heard: 0, rmsDb: -Infinity };
  return { seconds: (last - first) / RATE, heard: count / RATE, rmsDb: 20 * Math.log10(Math.sqrt(sum / count)) };
}
