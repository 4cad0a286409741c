import type { ChorusEffect, DelayEffect, DistortionEffect, EqEffect, ReverbEffect } from '../model/cue';
import { clamp } from '../model/clamp';

/** One effect between a voice's declick gain and the master chain. */
export interface EffectStage {
  input: AudioNode;
  output: AudioNode;
  /** Disconnects every node of the stage (and stops the chorus's oscillator). */
  cleanup: () => void;
}

// Records always come complete from the effects panel; a missing or non-numeric parameter
// (hand-edited project, older file) takes the value the panel would have filled in.
function param(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function gainNode(ctx: BaseAudioContext, value: number): GainNode {
  const node = ctx.createGain();
  node.gain.value = value;
  return node;
}

function disconnectAll(...nodes: AudioNode[]): void {
  for (const node of nodes) {
    try {
      node.disconnect();
    } catch {
      // already disconnected
    }
  }
}

// The three nodes below are costly to make in a browser (the shaper copies its curve, the
// delay line allocates 1.5 s of memory, the convolver builds its FFT kernels: tens of
// milliseconds), so the engine can make them ahead of time and hand them to the builders.

export function makeShaper(ctx: BaseAudioContext, curve: Float32Array<ArrayBuffer>): WaveShaperNode {
  const shaper = ctx.createWaveShaper();
  shaper.curve = curve;
  shaper.oversample = '4x';
  return shaper;
}

export function makeEchoLine(ctx: BaseAudioContext): DelayNode {
  return ctx.createDelay(1.5);
}

export function makeConvolver(ctx: BaseAudioContext, impulse: AudioBuffer): ConvolverNode {
  const convolver = ctx.createConvolver();
  convolver.normalize = true;
  convolver.buffer = impulse;
  return convolver;
}

/** `shaper` comes from `makeShaper`. */
export function buildDistortion(ctx: BaseAudioContext, fx: DistortionEffect, shaper: WaveShaperNode): EffectStage {
  const a = clamp(param(fx.amount, 0.4), 0, 1);
  const input = gainNode(ctx, 1);
  const dry = gainNode(ctx, 1 - a);
  const wet = gainNode(ctx, a);
  const output = gainNode(ctx, 1);
  input.connect(dry).connect(output);
  input.connect(shaper).connect(wet).connect(output);
  return { input, output, cleanup: () => disconnectAll(input, dry, shaper, wet, output) };
}

export function buildChorus(ctx: BaseAudioContext, fx: ChorusEffect): EffectStage {
  const delay = ctx.createDelay(0.05);
  delay.delayTime.value = 0.02;
  const oscillator = ctx.createOscillator();
  oscillator.type = 'sine';
  oscillator.frequency.value = clamp(param(fx.rateHz, 1.2), 0.05, 5);
  const modulation = gainNode(ctx, clamp(param(fx.depthMs, 6), 0, 20) / 1000);
  oscillator.connect(modulation).connect(delay.delayTime);
  oscillator.start();
  const input = gainNode(ctx, 1);
  const dry = gainNode(ctx, 0.6);
  const wet = gainNode(ctx, 0.6);
  const output = gainNode(ctx, 1);
  input.connect(dry).connect(output);
  input.connect(delay).connect(wet).connect(output);
  return {
    input,
    output,
    cleanup: () => {
      try {
        oscillator.stop();
      } catch {
        // already stopped
      }
      disconnectAll(oscillator, modulation, delay, input, dry, wet, output);
    },
  };
}

/** `delay` comes from `makeEchoLine`. */
export function buildDelay(ctx: BaseAudioContext, fx: DelayEffect, delay: DelayNode): EffectStage {
  delay.delayTime.value = clamp(param(fx.timeMs, 280) / 1000, 0, 1.5);
  const feedback = gainNode(ctx, clamp(param(fx.feedback, 0.22), 0, 0.9));
  const input = gainNode(ctx, 1);
  const dry = gainNode(ctx, 1);
  const output = gainNode(ctx, 1);
  input.connect(dry).connect(output);
  input.connect(delay);
  delay.connect(feedback).connect(delay);
  delay.connect(output);
  return { input, output, cleanup: () => disconnectAll(input, dry, delay, feedback, output) };
}

/** `convolver` comes from `makeConvolver` with the impulse of the reverb's size. */
export function buildReverb(ctx: BaseAudioContext, fx: ReverbEffect, convolver: ConvolverNode): EffectStage {
  const m = clamp(param(fx.mix, 0.35), 0, 1);
  const input = gainNode(ctx, 1);
  const dry = gainNode(ctx, 1 - m);
  const wet = gainNode(ctx, m);
  const output = gainNode(ctx, 1);
  input.connect(dry).connect(output);
  input.connect(convolver).connect(wet).connect(output);
  return { input, output, cleanup: () => disconnectAll(input, dry, convolver, wet, output) };
}

function band(value: unknown): number {
  const n = Number(value);
  return Number.isNaN(n) ? 0 : clamp(n, -12, 12);
}

/** No stage at all when every band is flat: three idle filters would only cost. */
export function buildEq(ctx: BaseAudioContext, fx: EqEffect): EffectStage | null {
  const low = band(fx.lowDb);
  const mid = band(fx.midDb);
  const high = band(fx.highDb);
  if (low === 0 && mid === 0 && high === 0) return null;
  const lowShelf = ctx.createBiquadFilter();
  lowShelf.type = 'lowshelf';
  lowShelf.frequency.value = 100;
  lowShelf.gain.value = low;
  const peak = ctx.createBiquadFilter();
  peak.type = 'peaking';
  peak.frequency.value = 1000;
  peak.Q.value = 1;
  peak.gain.value = mid;
  const highShelf = ctx.createBiquadFilter();
  highShelf.type = 'highshelf';
  highShelf.frequency.value = 8000;
  highShelf.gain.value = high;
  lowShelf.connect(peak).connect(highShelf);
  return { input: lowShelf, output: highShelf, cleanup: () => disconnectAll(lowShelf, peak, highShelf) };
}
