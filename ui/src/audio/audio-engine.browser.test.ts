import { describe, expect, it } from 'vitest';
import { AudioEngine } from './audio-engine';
import { SAMPLE_RATE, at, db, largestStep, offlineRig, peak, renderLeft, rms, sine } from './test-support/offline-render';
import { wav } from './testing/wav';

// Quiet test tones (about −29 dB RMS) stay below the master compressor's threshold, where
// it only scales; so levels can be compared with the cue's own steady level.
const QUIET = 0.05;

describe('the sound of a voice', () => {
  it('fades in from silence and reaches full level at the end of the fade-in', async () => {
    const { ctx, engine } = await offlineRig(1.2);
    engine.play({ id: 'a', loop: true, start: 0, end: null, fadeInSec: 0.5 }, sine(ctx, 440, 2, QUIET));
    const out = await renderLeft(ctx);
    const full = rms(out, 0.9, 1.1);
    expect(full).toBeGreaterThan(0.01);
    expect(peak(out, 0, 0.005)).toBeLessThan(full * 0.02);
    expect(rms(out, 0.24, 0.26) / full).toBeCloseTo(0.5, 1);
    expect(rms(out, 0.4, 0.42) / full).toBeLessThan(0.9);
    expect(rms(out, 0.52, 0.56) / full).toBeCloseTo(1, 1);
  });

  it('crossfades into a replacement with no step larger than the signal’s own', async () => {
    const { ctx, engine } = await offlineRig(1);
    const tone = sine(ctx, 440, 2, QUIET);
    engine.play({ id: 'a', loop: true, start: 0, end: null }, tone);
    // Half a period in, so the new voice starts in opposite phase: the worst case for a cut.
    at(ctx, 0.5, () => engine.play({ id: 'b', loop: true, start: 1 / 880, end: null }, tone));
    const out = await renderLeft(ctx);
    const own = largestStep(out, 0.2, 0.45);
    expect(own).toBeGreaterThan(0);
    expect(largestStep(out, 0.45, 0.65)).toBeLessThanOrEqual(own * 1.1);
    expect(rms(out, 0.7, 0.9) / rms(out, 0.2, 0.45)).toBeCloseTo(1, 1);

    // The measure does see a hard cut into opposite phase.
    const cut = out.slice(frameOf(0.3), frameOf(0.31));
    cut.set(cut.slice(0, 240).map((v) => -v), 240);
    expect(largestStep(cut, 0, 0.0099)).toBeGreaterThan(own * 3);
  });

  it('starts at the trim-in point and falls silent at the trim-out point', async () => {
    // 0.2 s of silence, then tone: a voice that ignored its trim-in would start silent.
    const trimmed = await offlineRig(1.2);
    trimmed.engine.play({ id: 'a', loop: false, start: 0.2, end: 0.7 }, sine(trimmed.ctx, 440, 2, QUIET, 0.2));
    const reference = await offlineRig(1.2);
    reference.engine.play({ id: 'a', loop: true, start: 0, end: null }, sine(reference.ctx, 440, 2, QUIET));
    const [out, ref] = await Promise.all([renderLeft(trimmed.ctx), renderLeft(reference.ctx)]);

    // The region lasts 0.5 s. Up to the declick fall (0.06 s before its end) the output is
    // the tone from its trim-in on, sample for sample.
    let largestDifference = 0;
    for (let i = 0; i < 0.43 * 48000; i++) largestDifference = Math.max(largestDifference, Math.abs(out[i] - ref[i]));
    expect(rms(ref, 0.1, 0.4)).toBeGreaterThan(0.01);
    expect(largestDifference).toBeLessThan(1e-5);
    // Halfway down the fall at 0.47 s: the master compressor adds no delay of its own.
    expect(rms(out, 0.465, 0.475) / rms(ref, 0.465, 0.475)).toBeCloseTo(0.5, 1);
    // Silent from the end point on.
    expect(peak(out, 0.501, 1.2)).toBeLessThan(1e-4);
  });

  it('fades a cue that does not loop in and out, reaching silence at its end point', async () => {
    const { ctx, engine } = await offlineRig(1.3);
    engine.play({ id: 'a', loop: false, start: 0, end: 1, fadeInSec: 0.3, fadeOutSec: 0.4 }, sine(ctx, 440, 2, QUIET));
    const out = await renderLeft(ctx);
    const full = rms(out, 0.35, 0.55);
    expect(rms(out, 0.14, 0.16) / full).toBeCloseTo(0.5, 1);
    expect(rms(out, 0.59, 0.61) / full).toBeCloseTo(1, 1);
    expect(rms(out, 0.79, 0.81) / full).toBeCloseTo(0.5, 1);
    expect(peak(out, 1.01, 1.3)).toBeLessThan(1e-4);
  });

  it('reports the position of a voice on the context’s clock', async () => {
    const { ctx, engine } = await offlineRig(1);
    engine.play({ id: 'a', loop: true, start: 0.1, end: 0.4 }, sine(ctx, 440, 1, QUIET));
    let position = -1;
    at(ctx, 0.5, () => (position = engine.getStatus().position));
    await renderLeft(ctx);
    // 0.5 s into a 0.3 s loop; the suspend lands on a render quantum (128 frames) next to 0.5 s.
    expect(Math.abs(position - 0.2)).toBeLessThan(0.003);
  });
});

describe('the end of a region', () => {
  const LOW = 0.05;
  /** A level of LOW inside [from, to) and ten times louder outside it: any sound past the trim-out shows. */
  function stepped(ctx: BaseAudioContext, from: number, to: number): AudioBuffer {
    const buffer = ctx.createBuffer(2, ctx.sampleRate, ctx.sampleRate);
    for (let channel = 0; channel < 2; channel++) {
      buffer.getChannelData(channel).forEach((_, i, data) => (data[i] = i >= from * ctx.sampleRate && i < to * ctx.sampleRate ? LOW : LOW * 10));
    }
    return buffer;
  }

  it.each([
    // A click near the right end of the progress bar: 40 ms before the trim-out.
    ['a start just before the end point', 0.2, 0.6, (engine: AudioEngine, b: AudioBuffer) => engine.play({ id: 'a', loop: false, start: 0.2, end: 0.6 }, b, { resumeAt: 0.56 }), 0.04],
    // Paused 50 ms before the end point, resumed later.
    ['a resume in the last 60 ms', 0.2, 0.6, (engine: AudioEngine, b: AudioBuffer, ctx: OfflineAudioContext) => {
      engine.play({ id: 'a', loop: false, start: 0.55, end: 0.6 }, b);
      at(ctx, 0.02, () => engine.pause());
      at(ctx, 0.1, () => engine.resume());
    }, 0.03],
    ['a region shorter than the declick', 0.2, 0.23, (engine: AudioEngine, b: AudioBuffer) => engine.play({ id: 'a', loop: false, start: 0.2, end: 0.23 }, b), 0.03],
  ])('rises and falls without a step for %s, and nothing sounds past the trim-out', async (_name, from, to, start, heard) => {
    const { ctx, engine } = await offlineRig(0.5);
    const steady = await offlineRig(0.5);
    const buffer = stepped(ctx, from, to);
    // The steady level of the same signal through the chain, for the declick's slope.
    steady.engine.play({ id: 's', loop: true, start: from, end: to }, stepped(steady.ctx, from, to));
    const level = rms(await renderLeft(steady.ctx), 0.2, 0.4);
    start(engine, buffer, ctx);
    const out = await renderLeft(ctx);
    const slope = level / (engine.fadeSeconds * SAMPLE_RATE);
    expect(largestStep(out, 0, 0.5)).toBeLessThanOrEqual(slope * 1.05);
    expect(peak(out, 0, 0.5)).toBeGreaterThan(0);
    // The last sound lasts what was left of the region, and not a sample more.
    const audible = (i: number) => Math.abs(out[i]) > 1e-6;
    let last = out.length - 1;
    while (last > 0 && !audible(last)) last--;
    let first = last;
    while (first > 0 && (audible(first - 1) || audible(first - 2))) first--;
    expect((last - first) / SAMPLE_RATE).toBeLessThanOrEqual(heard);
    expect((last - first) / SAMPLE_RATE).toBeGreaterThan(heard - 0.005);
    expect(peak(out, 0, 0.5)).toBeLessThan(level);
  });
});

describe('the sound of effect stages', () => {
  function stageRig(seconds: number) {
    const ctx = new OfflineAudioContext(1, Math.round(seconds * 48000), 48000);
    const engine = new AudioEngine({ createContext: () => ctx as never, mediaDevices: null });
    const play = (buffer: AudioBuffer, input: AudioNode) => {
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(input);
      source.start(0);
    };
    return { ctx, engine, play };
  }

  it.each([
    [1, 0.348],
    [0, 1],
  ])('peaks a full-scale sine through a distortion of amount %s at about %s', async (amount, expected) => {
    const { ctx, engine, play } = stageRig(0.5);
    const stage = engine._buildDistortion(ctx, { on: true, amount });
    stage.output.connect(ctx.destination);
    play(sine(ctx, 220, 1, 1), stage.input);
    const out = await renderLeft(ctx);
    expect(peak(out, 0.1, 0.5)).toBeCloseTo(expected, 1);
    expect(Math.abs(peak(out, 0.1, 0.5) - expected)).toBeLessThan(0.02);
  });

  it.each([
    ['mid +12 dB', 1000, { midDb: 12 }, 12, 0.5],
    ['mid −12 dB', 1000, { midDb: -12 }, -12, 0.5],
    ['mid +12 dB, far below the band', 60, { midDb: 12 }, 0, 1],
    ['low −12 dB', 25, { lowDb: -12 }, -12, 1],
    ['high +12 dB', 18000, { highDb: 12 }, 12, 1],
  ])('changes the level at its frequency: %s at %s Hz', async (_name, hz, bands, expectedDb, tolerance) => {
    const { ctx, engine, play } = stageRig(1);
    const stage = engine._buildEq(ctx, { on: true, lowDb: 0, midDb: 0, highDb: 0, ...bands })!;
    stage.output.connect(ctx.destination);
    play(sine(ctx, hz, 1, 0.1), stage.input);
    const out = await renderLeft(ctx);
    const change = db(rms(out, 0.3, 0.9) / (0.1 / Math.SQRT2));
    expect(Math.abs(change - expectedDb)).toBeLessThan(tolerance);
  });
});

describe('in Chromium', () => {
  it('offers output-device selection', () => {
    expect(AudioEngine.isOutputDeviceSelectionSupported()).toBe(true);
  });

  it('decodes encoded audio through the engine’s context', async () => {
    const { engine } = await offlineRig(0.1);
    const buffer = await engine.decode(wav(new Float32Array(4800).map((_, i) => Math.sin(i / 10) * 0.5), 48000));
    expect([buffer.length, buffer.sampleRate]).toEqual([4800, 48000]);
    await expect(engine.decode(new Uint8Array([1, 2, 3, 4]).buffer)).rejects.toBeInstanceOf(DOMException);
  });
});

function frameOf(t: number): number {
  return Math.round(t * 48000);
}

