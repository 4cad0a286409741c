// Real-browser rendering for the sound tests: an engine on an OfflineAudioContext, test
// signals, and measures read back from the rendered samples.

import { AudioEngine } from '../audio-engine';
import type { AudioEngineOptions, EngineAudioContext, WallClock } from '../audio-platform';

export const SAMPLE_RATE = 48000;

/** Timers that never fire: an offline render takes milliseconds, and nothing may intervene in it. */
const stillClock: WallClock = {
  now: () => Date.now(),
  setTimeout: () => 0,
  clearTimeout: () => {},
  setInterval: () => 0,
  clearInterval: () => {},
};

export interface OfflineRig {
  ctx: OfflineAudioContext;
  engine: AudioEngine;
}

/**
 * An engine whose one context is an OfflineAudioContext of `seconds`, once its master chain
 * is complete. Such a context refuses
 * `resume` before it renders, which the engine would take for a broken context; here the
 * render itself is the test's to start.
 */
export async function offlineRig(seconds: number, options: Pick<AudioEngineOptions, 'loadCompressor'> = {}): Promise<OfflineRig> {
  const ctx = new OfflineAudioContext(2, Math.round(seconds * SAMPLE_RATE), SAMPLE_RATE);
  Object.defineProperty(ctx, 'resume', { value: () => Promise.resolve(), configurable: true });
  const engine = new AudioEngine({ createContext: () => ctx as unknown as EngineAudioContext, clock: stillClock, mediaDevices: null, ...options });
  // Keep the gain fixed so that levels compare across the render.
  engine.setAutoLevelEnabled(false);
  engine.ensureContext();
  // The chain as it plays in the program: with the compressor of our own in place.
  await engine._compressorReady;
  return { ctx, engine };
}

/** Runs `action` when the render reaches `time` (rounded down to a render quantum). */
export function at(ctx: OfflineAudioContext, time: number, action: () => void): void {
  void ctx.suspend(time).then(() => {
    action();
    void OfflineAudioContext.prototype.resume.call(ctx);
  });
}

export async function renderLeft(ctx: OfflineAudioContext): Promise<Float32Array> {
  const rendered = await ctx.startRendering();
  return rendered.getChannelData(0);
}

/** A stereo sine; `silentUntil` seconds of silence first. */
export function sine(ctx: BaseAudioContext, hz: number, seconds: number, amplitude: number, silentUntil = 0): AudioBuffer {
  const buffer = ctx.createBuffer(2, Math.round(seconds * ctx.sampleRate), ctx.sampleRate);
  for (let channel = 0; channel < 2; channel++) {
    const data = buffer.getChannelData(channel);
    const first = Math.round(silentUntil * ctx.sampleRate);
    for (let i = first; i < data.length; i++) data[i] = amplitude * Math.sin((2 * Math.PI * hz * (i - first)) / ctx.sampleRate);
  }
  return buffer;
}

const frame = (t: number) => Math.round(t * SAMPLE_RATE);

export function rms(samples: Float32Array, from: number, to: number): number {
  const a = frame(from);
  const b = frame(to);
  let sum = 0;
  for (let i = a; i < b; i++) sum += samples[i] * samples[i];
  return Math.sqrt(sum / Math.max(1, b - a));
}

export function peak(samples: Float32Array, from: number, to: number): number {
  let max = 0;
  for (let i = frame(from); i < frame(to); i++) max = Math.max(max, Math.abs(samples[i]));
  return max;
}

/** The largest change between two neighbouring samples: a click shows as a step far above the signal's own. */
export function largestStep(samples: Float32Array, from: number, to: number): number {
  let max = 0;
  for (let i = Math.max(1, frame(from)); i < frame(to); i++) max = Math.max(max, Math.abs(samples[i] - samples[i - 1]));
  return max;
}

export const db = (ratio: number) => 20 * Math.log10(ratio);
