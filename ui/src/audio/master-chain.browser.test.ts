import { describe, expect, it } from 'vitest';
import { loadWorkletCompressor, makePlatformCompressor } from './master-compressor';
import { SAMPLE_RATE, at, db, offlineRig, renderLeft, rms, sine } from './test-support/offline-render';

// What the master chain does to a loud and to a quiet programme, rendered in Chromium and
// measured against the platform's own dynamics compressor with the same settings.

const LOUD = 0.9; // a sine peaking at −0.9 dBFS: well into the compressor's knee
const QUIET = 10 ** (-30 / 20) * Math.SQRT2; // a sine at −30 dB RMS

/** Steady gain (dB) that a compressor gives a sine of `amplitude`, rendered alone. */
async function compressorGain(kind: 'platform' | 'own', amplitude: number): Promise<number> {
  const ctx = new OfflineAudioContext(2, SAMPLE_RATE * 1.5, SAMPLE_RATE);
  const node = kind === 'platform' ? makePlatformCompressor(ctx) : await loadWorkletCompressor(ctx as never)!;
  const source = ctx.createBufferSource();
  source.buffer = sine(ctx, 440, 1.5, amplitude);
  source.connect(node);
  node.connect(ctx.destination);
  source.start(0);
  const out = await renderLeft(ctx);
  return db(rms(out, 0.7, 1.4) / (amplitude / Math.SQRT2));
}

/** The first sample above −40 dBFS, in seconds. */
function onset(samples: Float32Array): number {
  const index = samples.findIndex((v) => Math.abs(v) > 0.01);
  return index < 0 ? Infinity : index / SAMPLE_RATE;
}

describe('the master compressor of our own', () => {
  it.each([
    ['a quiet passage, below the threshold', 0.05],
    ['a passage in the knee', 0.3],
    ['a loud passage', LOUD],
    ['full scale', 1],
  ])('gives %s the platform compressor’s gain within 1 dB', async (_name, amplitude) => {
    const [platform, own] = await Promise.all([compressorGain('platform', amplitude), compressorGain('own', amplitude)]);
    expect(Math.abs(own - platform)).toBeLessThan(1);
  });

  it('takes a loud passage down against a quiet one by the curve’s reduction', async () => {
    const [quiet, loud] = await Promise.all([compressorGain('own', 0.05), compressorGain('own', LOUD)]);
    // Below the threshold only the make-up gain (about +2 dB) applies; the loud sine loses about 3 dB more.
    expect(quiet).toBeCloseTo(2, 0);
    expect(quiet - loud).toBeGreaterThan(2.5);
    expect(quiet - loud).toBeLessThan(3.5);
  });
});

describe('the master chain in the engine', () => {
  it('is complete with the compressor of our own, which adds no delay', async () => {
    const { ctx, engine } = await offlineRig(0.5);
    expect(engine.compressor).toBeInstanceOf(AudioWorkletNode);
    // The same cue straight into the destination is the reference for the onset.
    const reference = new OfflineAudioContext(2, SAMPLE_RATE * 0.5, SAMPLE_RATE);
    const tone = sine(ctx, 440, 1, LOUD);
    const straight = reference.createBufferSource();
    straight.buffer = tone;
    straight.connect(reference.destination);
    straight.start(0.1);
    at(ctx, 0.1, () => engine.play({ id: 'a', loop: true, start: 0, end: null }, tone));
    const [out, ref] = await Promise.all([renderLeft(ctx), renderLeft(reference)]);
    // The declick (60 ms) opens the voice; its first sample above −40 dBFS comes within a
    // millisecond and a half of the straight tone's, on a quantum boundary next to 0.1 s.
    expect(onset(out) - onset(ref)).toBeLessThan(0.0015 + 128 / SAMPLE_RATE);
  });

  it('compresses a loud cue as the platform compressor does, within 1 dB', async () => {
    const { ctx, engine } = await offlineRig(1.5);
    engine.play({ id: 'a', loop: true, start: 0, end: null }, sine(ctx, 440, 2, LOUD));
    const [out, expectedGain] = await Promise.all([renderLeft(ctx), compressorGain('platform', LOUD)]);
    const level = db(rms(out, 0.7, 1.4));
    const expected = db(LOUD / Math.SQRT2) + expectedGain;
    expect(Math.abs(level - expected)).toBeLessThan(1);
  });

  it('lifts a quiet long cue by the auto-leveller’s correction, within 1 dB', async () => {
    const seconds = 14;
    const { ctx, engine } = await offlineRig(seconds);
    engine.setAutoLevelEnabled(true);
    engine.play({ id: 'a', loop: true, start: 0, end: null }, sine(ctx, 440, 2, QUIET));
    // The leveller's tick, every 150 ms of the render.
    for (let t = 0.15; t < seconds - 0.1; t += 0.15) at(ctx, t, () => engine._autoLevelTick());
    const out = await renderLeft(ctx);
    // A programme at −30 dB settles at +5 dB.
    expect(engine.autoLevelDb).toBeCloseTo(5, 0);
    const lifted = 10 ** (engine.autoLevelDb / 20) * QUIET;
    const expected = db(lifted / Math.SQRT2) + (await compressorGain('platform', lifted));
    expect(Math.abs(db(rms(out, seconds - 1.5, seconds - 0.5)) - expected)).toBeLessThan(1);
    // And it is the leveller that did it: about 5 dB above what the compressor alone gives.
    expect(db(rms(out, seconds - 1.5, seconds - 0.5)) - (-30 + (await compressorGain('platform', QUIET)))).toBeGreaterThan(4);
  });
});

// A compressor processor that passes its input through until 0.2 s, then throws.
const FAILING_PROCESSOR = `
registerProcessor('failing-compressor', class extends AudioWorkletProcessor {
  process(inputs, outputs) {
    if (currentTime >= 0.2) throw new Error('processor fault');
    outputs[0].forEach((channel, i) => inputs[0][i] && channel.set(inputs[0][i]));
    return true;
  }
});`;

describe('a fault in the compressor of our own', () => {
  it('hands the context to the platform compressor, with one warning, and the cue sounds on', async () => {
    const url = URL.createObjectURL(new Blob([FAILING_PROCESSOR], { type: 'text/javascript' }));
    const { ctx, engine } = await offlineRig(0.8, {
      loadCompressor: (context) => context.audioWorklet.addModule(url).then(() => new AudioWorkletNode(context, 'failing-compressor')),
    });
    const warnings: string[] = [];
    engine.onDiagnostic((level, message) => level === 'warn' && warnings.push(message));
    expect(engine.compressor).toBeInstanceOf(AudioWorkletNode);
    engine.play({ id: 'a', loop: true, start: 0, end: null }, sine(ctx, 440, 2, 0.05));
    let during: unknown = null;
    at(ctx, 0.4, () => (during = engine.compressor));
    const out = await renderLeft(ctx);
    URL.revokeObjectURL(url);
    const before = rms(out, 0.1, 0.19);
    expect(before).toBeGreaterThan(0.01);
    // Silent from the fault until the handler has run; sounding again from then on.
    expect(during).toBeInstanceOf(DynamicsCompressorNode);
    expect(rms(out, 0.5, 0.8)).toBeGreaterThan(before * 0.8);
    // (The offline context's close at the end of its render warns too.)
    expect(warnings.filter((m) => m.includes('compressor'))).toEqual(['Falha no compressor do áudio; o compressor da plataforma assume']);
  });
});
