import { describe, expect, it } from 'vitest';
import type { CueEffects } from '../model/cue';
import { makeDistortionCurve } from './distortion-curve';
import { impulseStep } from './reverb-impulse';
import { EngineHarness } from './test-support/engine-harness';
import type {
  RecordingBiquad,
  RecordingBuffer,
  RecordingConvolver,
  RecordingDelay,
  RecordingGain,
  RecordingNode,
  RecordingOscillator,
  RecordingWaveShaper,
} from './test-support/recording-audio-context';
import { recordingBuffer } from './test-support/recording-audio-context';
import { cue } from './test-support/schedule';

function playWith(fx: CueEffects | undefined, h = new EngineHarness()) {
  h.engine.play(cue({ loop: true, fx }), recordingBuffer(10));
  const voice = h.engine.node!;
  return {
    h,
    ctx: h.ctx,
    declick: voice.gain as unknown as RecordingGain,
    envelope: voice.envelopeGain as unknown as RecordingGain,
    master: h.engine.masterGain as unknown as RecordingGain,
  };
}

describe('the effect chain of a voice', () => {
  it('is the envelope alone for a cue without effects', () => {
    const { declick, envelope, master, ctx } = playWith(undefined);
    expect([...declick.outputs]).toEqual([envelope]);
    expect([...envelope.outputs]).toEqual([master]);
    expect(ctx.nodes.map((n) => n.kind).filter((k) => k !== 'gain' && k !== 'bufferSource')).toEqual(['destination', 'analyser', 'compressor']);
  });

  it.each([
    ['absent records', {}],
    ['stages switched off', { delay: { on: false, timeMs: 500, feedback: 0.5 }, reverb: { on: false, mix: 1, size: 1 } }],
    ['an equaliser with every band flat', { eq: { on: true, lowDb: 0, midDb: 0, highDb: 0 } }],
    ['an equaliser whose bands are not numbers', { eq: { on: true, lowDb: 'x', midDb: null, highDb: undefined } as never }],
  ])('adds no stage for %s', (_name, fx) => {
    const { declick, envelope, master } = playWith(fx as CueEffects);
    expect([...declick.outputs]).toEqual([envelope]);
    expect([...envelope.outputs]).toEqual([master]);
  });

  it.each([
    ['the default order', undefined, ['envelope', 'waveShaper', 'convolver', 'biquad']],
    ['reverb, fade, …', ['reverb', 'fade'], ['convolver', 'envelope', 'waveShaper', 'biquad']],
    ['eq twice and an unknown kind', ['eq', 'eq', 'echo', 'distortion'], ['biquad', 'waveShaper', 'envelope', 'convolver']],
  ])('connects the stages in %s', (_name, order, expected) => {
    const { ctx, envelope, declick, master } = playWith({
      order: order as CueEffects['order'],
      distortion: { on: true, amount: 0.5 },
      reverb: { on: true, mix: 0.3, size: 0.5 },
      eq: { on: true, lowDb: 0, midDb: 0, highDb: 4 },
    });
    const named: Record<string, RecordingNode> = {
      envelope,
      waveShaper: ctx.ofKind('waveShaper')[0],
      convolver: ctx.ofKind('convolver')[0],
      biquad: ctx.ofKind('biquad')[0],
    };
    const chain = expected.map((name) => named[name]);
    expect(declick.reaches(chain[0])).toBe(true);
    for (let i = 0; i + 1 < chain.length; i++) {
      expect(chain[i].reaches(chain[i + 1])).toBe(true);
      expect(chain[i + 1].reaches(chain[i])).toBe(false);
    }
    expect(chain[chain.length - 1].reaches(master)).toBe(true);
  });
});

describe('the effect stages', () => {
  it.each([
    [0.5, 0.5, 0.5],
    [1.5, 0, 1],
    [-1, 1, 0],
    [undefined, 0.6, 0.4],
  ])('mixes a distortion of amount %s as dry %s and wet %s through the shared curve', (amount, dry, wet) => {
    const { ctx } = playWith({ distortion: { on: true, amount } as never });
    const shaper = ctx.ofKind<RecordingWaveShaper>('waveShaper')[0];
    expect(shaper.oversample).toBe('4x');
    const [wetGain] = [...shaper.outputs] as RecordingGain[];
    expect(wetGain.gain.value).toBeCloseTo(wet, 9);
    const input = ctx.gains().find((g) => g.outputs.has(shaper))!;
    const dryGain = [...input.outputs].find((n) => n !== shaper) as RecordingGain;
    expect(dryGain.gain.value).toBeCloseTo(dry, 9);
  });

  it('makes the distortion curve once and keeps it across voices and contexts', () => {
    const h = new EngineHarness();
    const fx = { distortion: { on: true, amount: 1 } };
    playWith(fx, h);
    const first = h.ctx.ofKind<RecordingWaveShaper>('waveShaper')[0].curve;
    h.engine.rebuildContext('test');
    playWith(fx, h);
    expect(h.ctx.ofKind<RecordingWaveShaper>('waveShaper')[0].curve).toBe(first);
  });

  it('shapes with a soft clipper that tops out near a third of full scale', () => {
    const curve = makeDistortionCurve();
    const at = (x: number) => curve[Math.round(((x + 1) * 44100) / 2)];
    expect(curve.length).toBe(44100);
    expect(at(0)).toBeCloseTo(0, 6);
    expect(at(0.1)).toBeCloseTo(0.227, 3);
    expect(at(0.5)).toBeCloseTo(0.329, 3);
    expect(curve[44099]).toBeCloseTo(0.348, 3);
    expect(at(-0.5)).toBeCloseTo(-at(0.5), 4);
  });

  it.each([
    [{ rateHz: 0.01, depthMs: 30 }, 0.05, 0.02],
    [{ rateHz: 9, depthMs: -4 }, 5, 0],
    [{ rateHz: 1.5, depthMs: 7 }, 1.5, 0.007],
  ])('runs a chorus %o at %s Hz swinging by %s s around 20 ms', (params, rate, depth) => {
    const { ctx } = playWith({ chorus: { on: true, ...params } });
    const oscillator = ctx.ofKind<RecordingOscillator>('oscillator')[0];
    const delay = ctx.ofKind<RecordingDelay>('delay')[0];
    expect([oscillator.type, oscillator.running, oscillator.frequency.value]).toEqual(['sine', true, rate]);
    const modulation = [...oscillator.outputs][0] as RecordingGain;
    expect(modulation.gain.value).toBeCloseTo(depth, 12);
    expect([...modulation.outputs]).toEqual([delay.delayTime]);
    expect([delay.maxDelayTime, delay.delayTime.value]).toEqual([0.05, 0.02]);
    const wet = [...delay.outputs][0] as RecordingGain;
    expect(wet.gain.value).toBe(0.6);
  });

  it.each([
    [{ timeMs: 2000, feedback: 1.2 }, 1.5, 0.9],
    [{ timeMs: -5, feedback: -1 }, 0, 0],
    [{ timeMs: 280, feedback: 0.22 }, 0.28, 0.22],
  ])('echoes a delay %o after %s s with feedback %s', (params, time, feedback) => {
    const { ctx } = playWith({ delay: { on: true, ...params } });
    const delay = ctx.ofKind<RecordingDelay>('delay')[0];
    expect(delay.maxDelayTime).toBe(1.5);
    expect(delay.delayTime.value).toBeCloseTo(time, 12);
    const loop = [...delay.outputs].find((n) => (n as RecordingNode).outputs.has(delay)) as RecordingGain;
    expect(loop.gain.value).toBeCloseTo(feedback, 12);
  });

  it('builds the three equaliser bands with clamped gains', () => {
    const { ctx } = playWith({ eq: { on: true, lowDb: 3, midDb: -20, highDb: 30 } });
    const bands = ctx.ofKind<RecordingBiquad>('biquad').map((b) => [b.type, b.frequency.value, b.gain.value, b.Q.value]);
    expect(bands).toEqual([
      ['lowshelf', 100, 3, 1],
      ['peaking', 1000, -12, 1],
      ['highshelf', 8000, 12, 1],
    ]);
  });

  it('convolves a reverb with normalisation and its mix as wet share', () => {
    const { ctx } = playWith({ reverb: { on: true, mix: 1.4, size: 0.2 } });
    const convolver = ctx.ofKind<RecordingConvolver>('convolver')[0];
    expect(convolver.normalize).toBe(true);
    expect(([...convolver.outputs][0] as RecordingGain).gain.value).toBe(1);
  });
});

describe('reverb impulses', () => {
  it.each([
    [0.55, 6, 2.04],
    [0.04, 0, 0.6],
    [0.5, 5, 1.8],
    [0.15, 2, 1.08],
    [1, 10, 3],
    [7, 10, 3],
    [-1, 0, 0.6],
  ])('quantises size %s to step %s, %s s long', (size, step, seconds) => {
    expect(impulseStep(size)).toBe(step);
    const { ctx } = playWith({ reverb: { on: true, mix: 0.5, size } });
    const impulse = ctx.ofKind<RecordingConvolver>('convolver')[0].buffer!;
    expect([impulse.numberOfChannels, impulse.length]).toEqual([2, Math.floor(48000 * seconds)]);
  });

  it('fills each channel with its own noise under a falling power curve', () => {
    const { ctx } = playWith({ reverb: { on: true, mix: 0.5, size: 0 } });
    const impulse = ctx.ofKind<RecordingConvolver>('convolver')[0].buffer as RecordingBuffer;
    const [left, right] = [impulse.getChannelData(0), impulse.getChannelData(1)];
    const frames = left.length;
    const peakIn = (data: Float32Array, from: number, to: number) => Math.max(...Array.from(data.subarray(from, to), Math.abs));
    expect(peakIn(left, 0, frames)).toBeLessThanOrEqual(1);
    expect(peakIn(left, 0, frames / 10)).toBeGreaterThan(0.5);
    // (1 − 0.9)^2.5 ≈ 0.003: the last tenth has all but died away.
    expect(peakIn(left, frames * 0.9, frames)).toBeLessThan(0.0032);
    expect(left.slice(0, 100)).not.toEqual(right.slice(0, 100));
  });

  it('shares one impulse per step within a context and makes new ones for a new context', () => {
    const h = new EngineHarness();
    playWith({ reverb: { on: true, mix: 0.5, size: 0.51 } }, h);
    playWith({ reverb: { on: true, mix: 0.5, size: 0.54 } }, h);
    const [a, b] = h.ctx.ofKind<RecordingConvolver>('convolver');
    expect(b.buffer).toBe(a.buffer);
    expect(h.engine._impulseCache.size).toBe(1);
    h.engine.rebuildContext('test');
    expect(h.engine._impulseCache.size).toBe(0);
    playWith({ reverb: { on: true, mix: 0.5, size: 0.5 } }, h);
    expect(h.ctx.ofKind<RecordingConvolver>('convolver')[0].buffer).not.toBe(a.buffer);
  });
});

describe('a resumed voice', () => {
  it('is built from the effects its voice started with', () => {
    const h = new EngineHarness();
    const fx: CueEffects = { delay: { on: true, timeMs: 300, feedback: 0.5 } };
    h.engine.play(cue({ loop: true, fx }), recordingBuffer(10));
    h.engine.pause();
    h.engine.resume();
    const delays = h.ctx.ofKind<RecordingDelay>('delay');
    expect(delays.length).toBe(2);
    expect(delays[1].delayTime.value).toBeCloseTo(0.3, 12);
  });
});

describe('costly effect nodes', () => {
  it('are made ahead for the next voice, fresh each time, and never carried into a new context', () => {
    const h = new EngineHarness();
    const fx: CueEffects = { reverb: { on: true, mix: 0.5, size: 0.5 }, delay: { on: true, timeMs: 100, feedback: 0.2 }, distortion: { on: true, amount: 0.3 } };
    playWith(fx, h);
    const first = h.ctx.ofKind<RecordingConvolver>('convolver')[0];
    h.advance(0.1);
    const made = h.ctx.nodes.length;
    const spares = h.ctx.ofKind('convolver').length + h.ctx.ofKind('delay').length + h.ctx.ofKind('waveShaper').length;
    expect(spares).toBe(6);

    playWith(fx, h);
    const voiceKinds = ['convolver', 'delay', 'waveShaper'].map((kind) => h.ctx.ofKind(kind));
    // The second voice took the spares: nothing costly was made inside play.
    expect(voiceKinds.map((nodes) => nodes.length)).toEqual([2, 2, 2]);
    expect(h.ctx.nodes.slice(made).some((n) => ['convolver', 'delay', 'waveShaper'].includes(n.kind))).toBe(false);
    const second = h.ctx.ofKind<RecordingConvolver>('convolver')[1];
    expect(second).not.toBe(first);
    expect(second.buffer).toBe(first.buffer);

    h.advance(0.1);
    h.engine.rebuildContext('test');
    playWith(fx, h);
    expect(h.ctx.ofKind('convolver').length).toBe(1);
    expect(h.engine.node?.source.context).toBe(h.ctx);
  });
});

describe('a show’s costly effect nodes made ahead', () => {
  const costly = () => ['convolver', 'delay', 'waveShaper'].map((kind) => h.ctx.ofKind(kind).length);
  let h: EngineHarness;
  const big: CueEffects = { reverb: { on: true, mix: 0.3, size: 0.9 } };
  const fx: CueEffects = { reverb: { on: true, mix: 0.5, size: 0.5 }, delay: { on: true, timeMs: 100, feedback: 0.2 }, distortion: { on: true, amount: 0.3 } };

  it('are made one at a time after the show opens, in every later context too, and the first GO makes none', () => {
    h = new EngineHarness();
    h.engine.ensureContext();
    // Cues without effects, or with them off, want nothing.
    h.engine.prepareShowEffects([undefined, { reverb: { on: false, mix: 0.5, size: 0.5 } }, fx, fx]);
    expect(costly()).toEqual([0, 0, 0]);
    h.advance(0.1);
    expect(costly().reduce((a, b) => a + b)).toBe(1);
    h.advance(0.2);
    const made = costly();
    // The echo line's own delay node is the one of 1.5 s; the stage's other delays come with voices.
    expect(made).toEqual([1, 1, 1]);
    h.advance(1);
    expect(costly()).toEqual(made);

    h.engine.play(cue({ fx }), recordingBuffer(10));
    expect(costly()).toEqual(made);
    const convolver = h.ctx.ofKind<RecordingConvolver>('convolver')[0];
    expect(convolver.reaches(h.engine.masterGain as unknown as RecordingNode)).toBe(true);

    h.engine.stop();
    h.advance(0.1);
    h.engine.rebuildContext('test');
    expect(costly()).toEqual([0, 0, 0]);
    h.advance(0.3);
    expect(costly()).toEqual([1, 1, 1]);
  });

  it('are made for the next cue after a GO when an edit gave it what the show did not have, and those of an earlier show are forgotten', () => {
    h = new EngineHarness();
    h.engine.ensureContext();
    h.engine.prepareShowEffects([fx]);
    h.advance(0.3);
    h.engine.prepareCueEffects(big);
    h.advance(0.1);
    const steps = () => h.ctx.ofKind<RecordingConvolver>('convolver').map((c) => (c.buffer as unknown as RecordingBuffer).length);
    expect(steps()).toHaveLength(2);
    expect(new Set(steps()).size).toBe(2);

    h.engine.prepareShowEffects([big]);
    h.engine.rebuildContext('test');
    h.advance(1);
    expect(costly()).toEqual([1, 0, 0]);
  });
});

describe('the pool of costly effect nodes', () => {
  const fx: CueEffects = {
    distortion: { on: true, amount: 0.4 },
    chorus: { on: true, depthMs: 6, rateHz: 1.2 },
    delay: { on: true, timeMs: 280, feedback: 0.22 },
    reverb: { on: true, mix: 0.35, size: 0.55 },
    eq: { on: true, lowDb: 3, midDb: -2, highDb: 2 },
  };
  const costly = ['convolver', 'delay', 'waveShaper'] as const;

  it.each([
    ['GOs 1.5 s apart, each cue ending on its own', 1.5, false],
    ['GOs 0.3 s apart, each replacing the last', 0.3, true],
  ])('keeps a long show of %s to the same handful of nodes', (_name, every, looping) => {
    const h = new EngineHarness();
    const made = () => costly.map((kind) => h.ctx.ofKind(kind).filter((n) => kind !== 'delay' || (n as RecordingDelay).maxDelayTime === 1.5).length);
    const show = (gos: number) => {
      for (let i = 0; i < gos; i++) {
        h.engine.play(cue({ id: `c${i}`, loop: looping, fx }), recordingBuffer(0.5));
        h.advance(every);
      }
    };
    show(100);
    const afterHundred = made();
    show(200);
    expect(made()).toEqual(afterHundred);
    for (const count of afterHundred) expect(count).toBeLessThanOrEqual(12);
  });

  it('hands a node on only once its tail has drained on the audio clock', () => {
    const h = new EngineHarness();
    const reverb: CueEffects = { reverb: { on: true, mix: 0.5, size: 0.55 } };
    const convolvers = () => h.ctx.ofKind<RecordingConvolver>('convolver');
    const playing = () => convolvers().filter((c) => c.reaches(h.engine.masterGain as unknown as RecordingNode));
    h.engine.play(cue({ id: 'a', fx: reverb }), recordingBuffer(0.2));
    const [first] = playing();
    // The cue ends and gives its convolver back; its tail (2.04 s) drains from then on, but
    // a clock that stands still drains nothing, whatever the wall clock says.
    h.advance(0.3);
    h.audioStalled = true;
    h.advance(5);
    h.audioStalled = false;
    h.engine.play(cue({ id: 'b', fx: reverb }), recordingBuffer(10));
    expect(playing()).toHaveLength(1);
    expect(playing()[0]).not.toBe(first);
    expect(first.outputs.size).toBe(1);

    h.engine.stop();
    h.advance(2.5);
    expect(first.outputs.size).toBe(0);
    const made = convolvers().length;
    h.engine.play(cue({ id: 'c', fx: reverb }), recordingBuffer(10));
    expect(playing()).toHaveLength(1);
    expect(convolvers()).toHaveLength(made);
  });
});
