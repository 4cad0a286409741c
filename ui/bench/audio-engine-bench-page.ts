// Runs inside Chromium (see audio-engine-bench.mjs): times the engine's hot paths on a real AudioContext.
import { AudioEngine } from '../src/audio/audio-engine';
import type { PlayableCue } from '../src/audio/audio-engine';
import type { CueEffects } from '../src/model/cue';
import { makeConvolver } from '../src/audio/effect-stage';
import { impulseStep, makeReverbImpulse } from '../src/audio/reverb-impulse';

const ALL_SIX: CueEffects = {
  fade: { on: true },
  distortion: { on: true, amount: 0.4 },
  chorus: { on: true, depthMs: 6, rateHz: 1.2 },
  delay: { on: true, timeMs: 280, feedback: 0.22 },
  reverb: { on: true, mix: 0.35, size: 0.55 },
  eq: { on: true, lowDb: 3, midDb: -2, highDb: 1 },
};

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function summary(samplesUs: number[]) {
  const sorted = [...samplesUs].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { n: sorted.length, medianUs: at(0.5), p99Us: at(0.99), maxUs: sorted[sorted.length - 1] };
}

/** `count` plays, `gapMs` apart (0: back to back in bursts of 25, with a pause for releases between bursts). */
async function timePlays(engine: AudioEngine, cue: PlayableCue, buffer: AudioBuffer, count: number, gapMs: number) {
  const samples: number[] = [];
  const warmUp = 10;
  for (let i = 0; i < count + warmUp; i++) {
    const t0 = performance.now();
    engine.play({ ...cue, id: `cue_${i}` }, buffer);
    const t1 = performance.now();
    if (i >= warmUp) samples.push((t1 - t0) * 1000);
    if (gapMs > 0) await sleep(gapMs);
    else if (i % 25 === 24) await sleep(150);
  }
  engine.stop();
  await sleep(300);
  return summary(samples);
}

export async function run() {
  const ctx = new AudioContext({ sampleRate: 48000 });
  const engine = new AudioEngine({ createContext: () => ctx });
  engine.ensureContext();
  await ctx.resume();
  const buffer = ctx.createBuffer(2, 48000 * 30, 48000);
  const plain: PlayableCue = { id: 'x', loop: false, start: 0, end: null, fadeInSec: 0.5, fadeOutSec: 1 };

  const withoutEffects = await timePlays(engine, plain, buffer, 1000, 0);
  const withoutEffectsPaced = await timePlays(engine, plain, buffer, 150, 200);
  // Paced like an operator's presses, so the spare effect nodes made after each start are ready.
  const withAllSix = await timePlays(engine, { ...plain, fx: ALL_SIX }, buffer, 150, 200);
  const withAllSixBurst = await timePlays(engine, { ...plain, fx: ALL_SIX }, buffer, 100, 0);

  // First-time impulse, as the effect chains make one for a size they have not cached yet.
  // The browser's own set-up of a convolver for that impulse comes on top, the first time a
  // size is played (later voices take a spare made ahead).
  const impulseMs: number[] = [];
  const convolverMs: number[] = [];
  for (let i = 0; i < 15; i++) {
    const fresh = new OfflineAudioContext(2, 48000, 48000);
    const t0 = performance.now();
    const impulse = makeReverbImpulse(fresh, impulseStep(1));
    const t1 = performance.now();
    makeConvolver(fresh, impulse);
    convolverMs.push(performance.now() - t1);
    impulseMs.push(t1 - t0);
  }

  // A status tick while a voice sounds: what the controller's 200 ms timer calls.
  engine.play({ ...plain, loop: true }, buffer);
  const statusUs: number[] = [];
  for (let batch = 0; batch < 200; batch++) {
    const t0 = performance.now();
    for (let i = 0; i < 100; i++) engine.getStatus();
    statusUs.push(((performance.now() - t0) * 1000) / 100);
  }
  const levellerUs: number[] = [];
  for (let i = 0; i < 500; i++) {
    const t0 = performance.now();
    engine._autoLevelTick();
    levellerUs.push((performance.now() - t0) * 1000);
  }
  engine.stop();

  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  return {
    crossOriginIsolated: globalThis.crossOriginIsolated,
    playWithoutEffects: withoutEffects,
    playWithoutEffectsPaced: withoutEffectsPaced,
    playWithAllSixEffects: withAllSix,
    playWithAllSixEffectsBurst: withAllSixBurst,
    firstReverbImpulse3s48k: { firstMs: impulseMs[0], medianMs: median(impulseMs), samples: 2 * 48000 * 3 },
    convolverSetup3s: { firstMs: convolverMs[0], medianMs: median(convolverMs) },
    statusTickUs: summary(statusUs),
    autoLevelTickUs: summary(levellerUs),
  };
}
