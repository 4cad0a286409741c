import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { launch, makeTestHome, type Launch, type TestHome } from '../helpers/desktop';
import { pressKey as press, waitForLog, writeProject } from '../helpers/program-files';
import { PulseServer, RATE, soundingSpan } from '../helpers/pulse';
import { MASTER_COMPRESSOR, staticCurve } from '../../src/audio/compressor-law';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The master chain as the audience hears it: the real program, started on a project file as
// a file manager would start it, plays a loud and a quiet cue from its keys, and the null
// sink it plays into is recorded. The project is written in the program's own format, so
// the test needs no screen of the program.

const LOUD_PEAK = 0.9;
const QUIET_RMS_DB = -30;

/** RMS level (dBFS) of `samples` from `from` to `to` seconds after `origin`. */
function levelDb(samples: Float32Array, origin: number, from: number, to: number): number {
  const a = origin + Math.round(from * RATE);
  const b = origin + Math.round(to * RATE);
  let sum = 0;
  for (let i = a; i < b; i++) sum += samples[i] * samples[i];
  return 20 * Math.log10(Math.sqrt(sum / (b - a)));
}

/** The first frame at or after `from` whose level is above −40 dBFS. */
function onsetFrom(samples: Float32Array, from: number): number {
  for (let i = from; i < samples.length; i++) if (Math.abs(samples[i]) > 0.01) return i;
  return -1;
}

describe('the master chain heard at the sound server', () => {
  let home: TestHome;
  let pulse: PulseServer;
  let program: Launch | null = null;
  let project: string;
  let showProject: string;

  beforeAll(async () => {
    home = makeTestHome();
    home.env.GSETTINGS_BACKEND = 'memory';
    pulse = await PulseServer.start(home);
    const loud = join(home.root, 'Forte.wav');
    const quiet = join(home.root, 'Baixo.wav');
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', loud, 'synth', '3', 'sine', '440', 'vol', String(LOUD_PEAK)]);
    const quietPeak = 10 ** (QUIET_RMS_DB / 20) * Math.SQRT2;
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', quiet, 'synth', '12', 'sine', '440', 'vol', String(quietPeak)]);
    project = writeProject(home, 'Niveis', [
      { file: loud, loop: false },
      { file: quiet, loop: false },
    ]);
    const low = join(home.root, 'Grave.wav');
    const high = join(home.root, 'Agudo.wav');
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', low, 'synth', '4', 'sine', '220', 'vol', '0.5']);
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', high, 'synth', '2', 'sine', '880', 'vol', '0.5']);
    showProject = writeProject(home, 'Parada', [
      { file: low, loop: false, cue: { fx: { fade: { on: true }, reverb: { on: true, mix: 0.35, size: 0.55 } } } },
      { file: high, loop: false, cue: { start: 0.5, end: 1.5 } },
    ]);
  });
  afterAll(async () => {
    program?.process.kill();
    await program?.exited;
    pulse?.stop();
    home?.remove();
  });

  it('compresses a loud cue and levels a quiet one as the chain’s law gives, within 1 dB', async () => {
    program = launch(home, [project], { GSETTINGS_BACKEND: 'memory' });
    await waitForLog(home, 'Projeto carregado');
    await sleep(1000);
    // A first run opens the guided tour, which holds the keys until it is ended. It comes up
    // when the start-up is over, which the background update check that follows it tells.
    await waitForLog(home, 'Atualizações: consulta falhou');
    press(home, 'Escape');
    await sleep(300);
    const recording = pulse.record();
    await recording.started;
    await sleep(300);
    press(home, '1');
    await sleep(3600);
    press(home, '2');
    await sleep(12_500);
    const samples = await recording.stop();

    const loudAt = onsetFrom(samples, 0);
    expect(loudAt).toBeGreaterThanOrEqual(0);
    const quietAt = onsetFrom(samples, loudAt + Math.round(3.3 * RATE));
    expect(quietAt).toBeGreaterThan(loudAt);

    const curve = staticCurve(MASTER_COMPRESSOR);
    const gainDb = (peak: number) => 20 * Math.log10((curve.apply(peak) / peak) * curve.makeup);
    const loudIn = 20 * Math.log10(LOUD_PEAK / Math.SQRT2);
    // A cue of 3 s is too short for the leveller: the compressor alone acts on it.
    const loudExpected = loudIn + gainDb(LOUD_PEAK);
    const loudHeard = levelDb(samples, loudAt, 1, 2.5);
    // A long cue at −30 dB is lifted by +5 dB, then passes the compressor's make-up gain.
    const lifted = 10 ** ((QUIET_RMS_DB + 5) / 20) * Math.SQRT2;
    const quietExpected = QUIET_RMS_DB + 5 + gainDb(lifted);
    const quietHeard = levelDb(samples, quietAt, 9, 11.5);
    const rise = Array.from({ length: 11 }, (_, i) => levelDb(samples, quietAt, i + 0.5, i + 1.5).toFixed(1)).join(' ');
    console.log(`quiet cue second by second: ${rise}`);
    console.log(
      `loud cue: ${loudIn.toFixed(1)} dB in, ${loudHeard.toFixed(2)} dB heard, ${loudExpected.toFixed(2)} dB expected; ` +
        `quiet cue: ${QUIET_RMS_DB} dB in, ${quietHeard.toFixed(2)} dB heard, ${quietExpected.toFixed(2)} dB expected`,
    );
    expect(Math.abs(loudHeard - loudExpected)).toBeLessThan(1);
    expect(Math.abs(quietHeard - quietExpected)).toBeLessThan(1);
  }, 60_000);

  // The output is let go a little after the last voice stops, and the first time it is let
  // go the chain's own compressor takes over from the platform's: a cue keyed just then must
  // still be heard, whole, and soon.
  it('sounds a cue keyed at once, or while the output is let go, after the first stop of a launch', async () => {
    program?.process.kill();
    await program?.exited;
    /** Launches the show, runs the keys up to the stop and keys cue 2 `delayMs` after it. */
    const trial = async (delayMs: number): Promise<{ onsetMs: number | null; heard: number }> => {
      rmSync(join(home.dataDir, 'logs'), { recursive: true, force: true });
      program = launch(home, [showProject], { GSETTINGS_BACKEND: 'memory' });
      await waitForLog(home, 'Projeto carregado');
      await sleep(300);
      press(home, 'Escape');
      // Voices without a gap from the first press to the stop: play, crossfade, back, pause, resume, pause, stop.
      const keys = [['1', 800], ['2', 500], ['1', 500], ['Escape', 400], ['space', 400], ['Escape', 300], ['Escape', delayMs]] as const;
      for (const [key, ms] of keys) {
        press(home, key);
        await sleep(ms);
      }
      const recording = pulse.record();
      await recording.started;
      const keyedAt = press(home, '2') - recording.startedAt();
      await sleep(1800);
      const samples = await recording.stop();
      const after = samples.subarray(Math.max(0, Math.round((keyedAt / 1000) * RATE)));
      const onset = onsetFrom(after, 0);
      program.process.kill();
      await program.exited;
      program = null;
      return { onsetMs: onset < 0 ? null : Math.round((onset / RATE) * 1000), heard: soundingSpan(after).heard };
    };
    // Cue 2 is trimmed to one second.
    const whole = (t: { onsetMs: number | null; heard: number }) => t.onsetMs !== null && t.heard > 0.85 && t.heard < 1.2;
    const trials: { delayMs: number; attempt: number; onsetMs: number | null; heard: number }[] = [];
    for (const delayMs of [0, 200, 350, 500]) {
      // A busy machine's underruns can cost any sound of the web view its head: a trial heard
      // short is run once more, and a fault of the program's fails both.
      for (let attempt = 1; attempt <= 2; attempt++) {
        const result = await trial(delayMs);
        trials.push({ delayMs, attempt, ...result });
        if (whole(result)) break;
      }
    }
    console.log(
      trials
        .map((t) => `${t.delayMs} ms after the stop (attempt ${t.attempt}): sounding after ${t.onsetMs} ms, ${t.heard.toFixed(2)} s heard`)
        .join('; '),
    );
    for (const delayMs of [0, 200, 350, 500]) {
      const last = trials.filter((t) => t.delayMs === delayMs).at(-1)!;
      expect(last.onsetMs, `keyed ${delayMs} ms after the stop`).not.toBeNull();
      expect(last.heard, `keyed ${delayMs} ms after the stop`).toBeGreaterThan(0.85);
      expect(last.heard, `keyed ${delayMs} ms after the stop`).toBeLessThan(1.2);
    }
  }, 180_000);
});
