import { describe, expect, it } from 'vitest';
import { AudioEngine } from './audio-engine';
import { EngineHarness } from './test-support/engine-harness';
import type { RecordingNode, RecordingOscillator } from './test-support/recording-audio-context';
import { recordingBuffer } from './test-support/recording-audio-context';
import { cue, declick, envelope, mark, schedule, sourceOf } from './test-support/schedule';

/** An engine whose context exists and whose audio clock has moved past zero. */
function started(at = 2): EngineHarness {
  const h = new EngineHarness();
  h.engine.ensureContext();
  h.advance(at);
  return h;
}

describe('a voice starting', () => {
  it('rises through the declick over the fade time and starts the source at its trim start', () => {
    const h = started(2);
    const buffer = recordingBuffer(10);
    h.engine.play(cue({ start: 1.5, end: 6 }), buffer);
    const voice = h.engine.node!;
    expect(schedule(declick(voice))).toEqual([
      ['setValueAtTime', 0, 2],
      ['linearRampToValueAtTime', 1, 2.06],
      // the tail: full level until the declick time before the end point
      ['setValueAtTime', 1, 6.44],
      ['linearRampToValueAtTime', 0, 6.5],
    ]);
    expect(schedule(envelope(voice))).toEqual([['setValueAtTime', 1, 2]]);
    const source = sourceOf(voice);
    expect(source.started).toEqual({ when: 2, offset: 1.5, duration: undefined });
    expect([source.loop, source.loopStart, source.loopEnd]).toEqual([false, 1.5, 6]);
  });

  it.each([
    ['a fade-in at the head of the region', { fadeInSec: 1 }, undefined, [['setValueAtTime', 0, 2], ['linearRampToValueAtTime', 1, 3]]],
    ['the fade switched off', { fadeInSec: 1, fx: { fade: { on: false } } }, undefined, [['setValueAtTime', 1, 2]]],
    ['a start 0.04 s into the region', { fadeInSec: 1 }, 0.04, [['setValueAtTime', 0, 2], ['linearRampToValueAtTime', 1, 3]]],
    ['a start 0.05 s into the region', { fadeInSec: 1 }, 0.05, [['setValueAtTime', 1, 2]]],
    ['a negative fade-in', { fadeInSec: -3 }, undefined, [['setValueAtTime', 1, 2]]],
  ])('shapes the envelope for %s', (_name, fields, resumeAt, expected) => {
    const h = started(2);
    h.engine.play(cue({ loop: true, ...fields }), recordingBuffer(10), resumeAt === undefined ? undefined : { resumeAt });
    expect(schedule(envelope(h.engine.node!))).toEqual(expected);
  });

  it.each([
    // start, end, buffer length → clamped start and end
    [2, null, 10, 2, 10],
    [-1, 5, 10, 0, 5],
    [3, 2, 10, 3, 3.01],
    [9.995, 1, 10, 9.995, 10],
    [12, null, 10, 10, 10],
    [0, 15, 10, 0, 10],
    [Number.NaN, Number.NaN, 10, 0, 10],
  ])('clamps trims start %s end %s on %s s of audio to %s … %s', (start, end, length, wantStart, wantEnd) => {
    const h = started();
    h.engine.play(cue({ start, end }), recordingBuffer(length));
    const voice = h.engine.node!;
    expect(voice.start).toBeCloseTo(wantStart, 9);
    expect(voice.end).toBeCloseTo(wantEnd, 9);
    expect(h.engine.getStatus()).toMatchObject({ position: 0, duration: expect.closeTo(wantEnd - wantStart, 9) });
  });

  it.each([
    [4.9, false, true],
    [4.9, true, false],
    [5, false, false],
  ])('a region of %s s with loop %s has skipAutoLevel %s', (length, loop, skip) => {
    const h = started();
    h.engine.play(cue({ end: length, loop }), recordingBuffer(10));
    expect(h.engine.getStatus().skipAutoLevel).toBe(skip);
  });
});

describe('the status of a voice', () => {
  it('counts a looping position modulo the region', () => {
    const h = started(0);
    h.engine.play(cue({ loop: true, start: 1, end: 3 }), recordingBuffer(10));
    h.advance(5);
    expect(h.engine.getStatus()).toMatchObject({ playing: true, looping: true, duration: 2, position: expect.closeTo(1, 6) });
  });

  it('holds a non-looping position at the end point until the voice stops', () => {
    const h = started(0);
    h.engine.play(cue({ start: 2, end: 10 }), recordingBuffer(20));
    h.advance(5.5);
    expect(h.engine.getStatus().position).toBeCloseTo(5.5, 6);
    h.advance(2.55);
    expect(h.engine.getStatus()).toMatchObject({ playing: true, position: expect.closeTo(8, 6) });
  });

  it('reports the idle record with the leveller gain', () => {
    const h = started();
    h.engine.autoLevelDb = 3.2;
    expect(h.engine.getStatus()).toEqual({
      cueId: null, playing: false, paused: false, position: 0, duration: 0, looping: false, skipAutoLevel: false, autoLevelDb: 3.2,
    });
    expect(h.engine.getStatus()).not.toBe(h.engine.getStatus());
  });
});

describe('the tail of a voice that does not loop', () => {
  it('fades in, holds, fades out to silence at the end point and ends 0.09 s later', () => {
    const h = started(2);
    h.engine.play(cue({ start: 0, end: 10, fadeInSec: 1, fadeOutSec: 1 }), recordingBuffer(12));
    const voice = h.engine.node!;
    expect(schedule(declick(voice))).toEqual([
      ['setValueAtTime', 0, 2],
      ['linearRampToValueAtTime', 1, 2.06],
      ['setValueAtTime', 1, 11.94],
      ['linearRampToValueAtTime', 0, 12],
    ]);
    expect(schedule(envelope(voice))).toEqual([
      ['setValueAtTime', 0, 2],
      ['linearRampToValueAtTime', 1, 3],
      ['cancelScheduledValues', undefined, 11],
      ['setValueAtTime', 1, 11],
      ['linearRampToValueAtTime', 0, 12],
    ]);
    const env = envelope(voice);
    expect([2.5, 7, 11.5, 12].map((t) => env.valueAt(t))).toEqual([0.5, 1, 0.5, 0].map((v) => expect.closeTo(v, 9)));

    h.advance(10.085);
    expect(h.ended).toEqual([]);
    expect(h.engine.getStatus().playing).toBe(true);
    h.advance(0.01);
    expect(h.ended).toEqual(['cue_1']);
    expect(h.engine.getStatus().playing).toBe(false);
    h.advance(30);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('plays at full level with the declick alone when the fade is off', () => {
    const h = started(2);
    h.engine.play(cue({ end: 10, fadeInSec: 1, fadeOutSec: 1, fx: { fade: { on: false } } }), recordingBuffer(12));
    const voice = h.engine.node!;
    expect(schedule(envelope(voice))).toEqual([['setValueAtTime', 1, 2]]);
    expect(voice.fadeOutSec).toBe(0);
  });

  it('lets a running fade-in continue into a fade-out that begins before it is done', () => {
    const h = started(0);
    h.engine.play(cue({ end: 4, fadeInSec: 3, fadeOutSec: 3 }), recordingBuffer(4));
    const env = envelope(h.engine.node!);
    // The fall starts at 1 s from the fade-in's value there (1/3) and reaches 0 at 4 s.
    expect(env.valueAt(1)).toBeCloseTo(1 / 3, 9);
    expect(env.valueAt(2.5)).toBeCloseTo(1 / 6, 9);
    expect(env.valueAt(4)).toBeCloseTo(0, 9);
  });

  it.each([
    // A region shorter than the declick: up and down at the declick's slope, peaking at a quarter.
    ['a region shorter than the declick', 0, 0.03, 1.015, 0.25],
    // A start 40 ms before the end point (a click near the right end of the progress bar).
    ['a start just before the end point', 0.96, 1, 1.02, 1 / 3],
  ])('rises and falls within %s, at the declick slope, silent from its end point on', (_name, resumeAt, end, peakAt, peak) => {
    const h = started(1);
    h.engine.play(cue({ end }), recordingBuffer(1), { resumeAt });
    const fallEnd = 1 + end - resumeAt;
    expect(schedule(declick(h.engine.node!)).map(([name, value, time]) => [name, value === undefined ? value : Math.round(value * 1e6) / 1e6, Math.round(time * 1e6) / 1e6])).toEqual([
      ['setValueAtTime', 0, 1],
      ['linearRampToValueAtTime', 1, 1.06],
      ['cancelScheduledValues', undefined, peakAt],
      ['linearRampToValueAtTime', Math.round(peak * 1e6) / 1e6, peakAt],
      ['linearRampToValueAtTime', 0, Math.round(fallEnd * 1e6) / 1e6],
    ]);
    h.advance(0.2);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('ends once when the source runs out of buffer before the timer', () => {
    const h = started(0);
    h.engine.play(cue({ end: null }), recordingBuffer(3));
    h.advance(3.001);
    expect(h.ended).toEqual(['cue_1']);
    h.advance(1);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('ends on the wall clock while the audio clock stands still', () => {
    const h = started(0);
    // A dead device: the context says it runs, but its clock does not move.
    h.ctx.setState('running');
    h.engine.play(cue({ end: 2 }), recordingBuffer(5));
    h.audioStalled = true;
    h.advance(2.2);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('lets a sound card whose clock runs 10 % slow finish the last fall before the source stops', () => {
    const h = started(0);
    h.ctx.setState('running');
    h.engine.play(cue({ end: 3 }), recordingBuffer(5));
    const voice = h.engine.node!;
    const wallStep = (ms: number) => {
      // 9 ms of audio for every 10 ms of wall clock.
      for (let i = 0; i < ms / 10; i++) {
        h.advance(0.009);
        h.audioStalled = true;
        h.advance(0.001);
        h.audioStalled = false;
      }
    };
    wallStep(3200);
    // By the wall clock the cue is over; by its own clock it is still falling to its end point.
    expect(h.ctx.currentTime).toBeLessThan(3);
    expect(h.ended).toEqual([]);
    expect(sourceOf(voice).stops).toEqual([]);
    wallStep(300);
    expect(h.ended).toEqual(['cue_1']);
    expect(h.ctx.currentTime).toBeGreaterThanOrEqual(3.06);
  });

  it('keeps the fade time it was scheduled with when the setting changes', () => {
    const h = started(0);
    h.engine.play(cue({ end: 10 }), recordingBuffer(10));
    h.engine.setFadeSeconds(0);
    expect(h.engine.fadeSeconds).toBe(0.005);
    expect(schedule(declick(h.engine.node!))).toEqual([
      ['setValueAtTime', 0, 0],
      ['linearRampToValueAtTime', 1, 0.06],
      ['setValueAtTime', 1, 9.94],
      ['linearRampToValueAtTime', 0, 10],
    ]);
  });
});

describe('replacing, pausing and stopping', () => {
  it('crossfades a replaced voice out over the declick while the new one rises, and releases its stages later', () => {
    const h = started(3);
    h.engine.play(cue({ id: 'a', loop: true, fx: { reverb: { on: true, mix: 0.5, size: 0.5 } } }), recordingBuffer(10));
    const old = h.engine.node!;
    h.advance(1);
    const before = mark(declick(old));
    h.engine.play(cue({ id: 'b', loop: true }), recordingBuffer(10));
    expect(schedule(declick(old), before)).toEqual([
      ['cancelScheduledValues', undefined, 4],
      ['setValueAtTime', 1, 4],
      ['linearRampToValueAtTime', 0, 4.06],
    ]);
    expect(sourceOf(old).stops.map((t) => Math.round(t * 1e6) / 1e6)).toEqual([4.08]);
    expect(schedule(declick(h.engine.node!))).toEqual([
      ['setValueAtTime', 0, 4],
      ['linearRampToValueAtTime', 1, 4.06],
    ]);
    const convolver = h.ctx.ofKind('convolver')[0];
    const master = h.engine.masterGain as unknown as RecordingNode;
    h.advance(0.105);
    expect(convolver.reaches(master)).toBe(true);
    h.advance(0.01);
    // Let go of by the voice; its tail drains where nothing hears it, then it rests.
    expect(convolver.reaches(master)).toBe(false);
    expect([...convolver.outputs].map((n) => (n as RecordingNode).kind)).toEqual(['analyser']);
    h.advance(1.8 + 0.3);
    expect(convolver.outputs.size).toBe(0);
    expect(h.ended).toEqual([]);
  });

  it('leaves nothing connected but the master chain once a stopped voice is released', () => {
    const h = started();
    const masterNodes = h.ctx.connectedNodes();
    h.engine.play(
      cue({ fx: { chorus: { on: true, depthMs: 5, rateHz: 1 }, delay: { on: true, timeMs: 100, feedback: 0.3 }, eq: { on: true, lowDb: 2, midDb: 0, highDb: 0 } } }),
      recordingBuffer(10),
    );
    h.engine.stop();
    // Released after 0.11 s; the master output is let go 0.3 s after that.
    h.advance(0.45);
    const stillConnected = h.ctx.connectedNodes().filter((n) => !masterNodes.includes(n));
    // Only the echo line, draining its tail (up to 1.5 s) into an analyser that feeds nothing.
    expect(stillConnected.map((n) => [n.kind, [...n.outputs].map((o) => (o as RecordingNode).kind)])).toEqual([['delay', ['analyser']]]);
    h.advance(1.5);
    expect(h.ctx.connectedNodes()).toEqual(masterNodes);
    expect(h.ctx.ofKind<RecordingOscillator>('oscillator')[0].stopped).toBe(true);
  });

  it('pauses at the current position and resumes there without a fade-in', () => {
    const h = started(1);
    h.engine.play(cue({ start: 2, end: 9, fadeInSec: 2, fadeOutSec: 1 }), recordingBuffer(10));
    h.advance(3);
    const paused = h.engine.pause();
    expect(paused).toMatchObject({ cueId: 'cue_1', start: 2, end: 9, looping: false, fadeOutSec: 1, position: expect.closeTo(5, 6) });
    expect(h.engine.getStatus()).toMatchObject({ playing: false, paused: true, position: expect.closeTo(3, 6), duration: 7, skipAutoLevel: false });
    expect(h.engine.node).toBeNull();

    expect(h.engine.pause()).toBeNull();
    expect(h.engine.pausedState?.position).toBeCloseTo(5, 6);

    h.advance(10);
    expect(h.engine.resume()).toBe(true);
    const voice = h.engine.node!;
    expect(sourceOf(voice).started?.offset).toBeCloseTo(5, 6);
    // Full level at once, and the fade-out still reaches silence at the end point.
    expect(schedule(envelope(voice))).toEqual([
      ['setValueAtTime', 1, 14],
      ['cancelScheduledValues', undefined, 17],
      ['setValueAtTime', 1, 17],
      ['linearRampToValueAtTime', 0, 18],
    ]);
    expect(h.engine.resume()).toBe(false);
    expect(h.ended).toEqual([]);
  });

  it('resumes a voice paused at the very head of its region at full level', () => {
    const h = started(1);
    h.engine.play(cue({ fadeInSec: 2 }), recordingBuffer(10));
    h.engine.pause();
    h.engine.resume();
    expect(schedule(envelope(h.engine.node!))).toEqual([['setValueAtTime', 1, 1]]);
  });

  it('drops the paused state on stop', () => {
    const h = started();
    h.engine.play(cue(), recordingBuffer(10));
    h.engine.pause();
    h.engine.stop();
    expect(h.engine.getStatus()).toMatchObject({ cueId: null, paused: false, playing: false });
    expect(h.engine.resume()).toBe(false);
  });

  it.each([
    ['stop', (h: EngineHarness) => h.engine.stop()],
    ['pause', (h: EngineHarness) => void h.engine.pause()],
    ['a new play', (h: EngineHarness) => h.engine.play(cue({ id: 'other', loop: true }), recordingBuffer(10))],
    ['a context rebuild', (h: EngineHarness) => h.engine.rebuildContext('test')],
  ])('never reports an end for a voice ended by %s', (_name, act) => {
    const h = started();
    h.engine.play(cue({ end: 1 }), recordingBuffer(10));
    h.advance(0.5);
    act(h);
    h.advance(5);
    expect(h.ended).not.toContain('cue_1');
  });
});

describe('seeking', () => {
  it('restarts the sounding cue at its fraction of the region, never fading in', () => {
    const h = started(1);
    h.engine.play(cue({ start: 2, end: 10, fadeInSec: 1 }), recordingBuffer(10));
    expect(h.engine.seekToFraction(0.5)).toBe(true);
    const voice = h.engine.node!;
    expect(sourceOf(voice).started?.offset).toBeCloseTo(6, 9);
    expect(h.engine.getStatus().position).toBeCloseTo(4, 9);
    expect(h.engine.seekToFraction(0)).toBe(true);
    expect(schedule(envelope(h.engine.node!))).toEqual([['setValueAtTime', 1, 1]]);
  });

  it.each([
    [1.5, 10],
    [-2, 2],
    [Number.NaN, 2],
  ])('clamps fraction %s to the region (offset %s)', (fraction, offset) => {
    const h = started(1);
    h.engine.play(cue({ start: 2, end: 10 }), recordingBuffer(10));
    h.engine.seekToFraction(fraction);
    expect(sourceOf(h.engine.node!).started?.offset).toBeCloseTo(offset, 9);
  });

  it('starts a paused cue sounding and answers false with nothing to seek', () => {
    const h = started(1);
    expect(h.engine.seekToFraction(0.5)).toBe(false);
    h.engine.play(cue({ end: 8, loop: true }), recordingBuffer(10));
    h.engine.pause();
    expect(h.engine.seekToFraction(0.25)).toBe(true);
    expect(h.engine.getStatus()).toMatchObject({ playing: true, paused: false, looping: true, position: expect.closeTo(2, 9) });
  });
});

describe('changing the loop live', () => {
  it('lets a looping voice switched off play on to its end point with its fade-out, ending once', () => {
    const h = started(0);
    h.engine.play(cue({ end: 20, loop: true, fadeOutSec: 2 }), recordingBuffer(20));
    h.advance(10);
    const voice = h.engine.node!;
    const [d, e] = [mark(declick(voice)), mark(envelope(voice))];
    expect(h.engine.setLoopLive('cue_1', false)).toBe(true);
    expect(sourceOf(voice).loop).toBe(false);
    expect(schedule(declick(voice), d)).toEqual([
      ['cancelScheduledValues', undefined, 10],
      ['setValueAtTime', 1, 10],
      ['linearRampToValueAtTime', 1, 10.06],
      ['setValueAtTime', 1, 19.94],
      ['linearRampToValueAtTime', 0, 20],
    ]);
    expect(schedule(envelope(voice), e)).toEqual([
      ['cancelScheduledValues', undefined, 10],
      ['setValueAtTime', 1, 10],
      ['linearRampToValueAtTime', 1, 10.06],
      ['cancelScheduledValues', undefined, 18],
      ['setValueAtTime', 1, 18],
      ['linearRampToValueAtTime', 0, 20],
    ]);
    expect(h.engine.getStatus()).toMatchObject({ looping: false, skipAutoLevel: false, position: expect.closeTo(10, 6) });
    h.advance(10.1);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('brings a fading tail back to full level and keeps it repeating when switched on', () => {
    const h = started(0);
    h.engine.play(cue({ end: 4 }), recordingBuffer(10));
    expect(h.engine.getStatus().skipAutoLevel).toBe(true);
    h.advance(3.97);
    const voice = h.engine.node!;
    expect(declick(voice).valueAt(3.97)).toBeCloseTo(0.5, 6);
    const before = mark(declick(voice));
    h.engine.setLoopLive('cue_1', true);
    expect(schedule(declick(voice), before)).toEqual([
      ['cancelScheduledValues', undefined, 3.97],
      ['setValueAtTime', 0.5, 3.97],
      ['linearRampToValueAtTime', 1, 4.03],
    ]);
    expect(declick(voice).valueAt(5)).toBe(1);
    expect(sourceOf(voice).loop).toBe(true);
    h.advance(10);
    expect(h.ended).toEqual([]);
    expect(h.engine.getStatus()).toMatchObject({ playing: true, looping: true, skipAutoLevel: false, position: expect.closeTo(1.97, 6) });
  });

  it('changes only the stored flag of a paused cue, which resume then uses', () => {
    const h = started(0);
    h.engine.play(cue({ end: 4 }), recordingBuffer(10));
    h.engine.pause();
    expect(h.engine.setLoopLive('cue_1', true)).toBe(true);
    expect(h.ctx.sources().length).toBe(1);
    h.engine.resume();
    expect(sourceOf(h.engine.node!).loop).toBe(true);
  });

  it('answers false and changes nothing for a cue that is neither sounding nor paused', () => {
    const h = started(0);
    expect(h.engine.setLoopLive('cue_1', true)).toBe(false);
    h.engine.play(cue({ id: 'a', loop: true }), recordingBuffer(10));
    const before = schedule(declick(h.engine.node!));
    expect(h.engine.setLoopLive('b', false)).toBe(false);
    expect(schedule(declick(h.engine.node!))).toEqual(before);
    expect(h.engine.getStatus().looping).toBe(true);
  });
});

describe('a looping cue trimmed to the very end of its audio', () => {
  it('repeats nothing and ends like a cue that reached its end', () => {
    const h = started(0);
    h.engine.play(cue({ start: 10, loop: true }), recordingBuffer(10));
    expect(sourceOf(h.engine.node!).loop).toBe(false);
    h.advance(0.01);
    expect(h.ended).toEqual(['cue_1']);
  });
});

describe('decoding', () => {
  it('makes the context and hands it the bytes, rejecting with the decoder error unchanged', async () => {
    const h = new EngineHarness();
    const bytes = new ArrayBuffer(8);
    await expect(h.engine.decode(bytes)).resolves.toBeDefined();
    expect(h.ctx.decoded).toEqual([bytes]);
    const failure = new DOMException('Unable to decode audio data', 'EncodingError');
    h.ctx.decodeResult = failure;
    await expect(h.engine.decode(new ArrayBuffer(4))).rejects.toBe(failure);
  });
});

describe('a transport call', () => {
  it('never throws, even when the platform cannot make a context, and reports why', () => {
    const diagnostics: unknown[] = [];
    const engine = new AudioEngine({
      createContext: () => {
        throw new DOMException('no audio device', 'NotSupportedError');
      },
      mediaDevices: null,
    });
    engine.onDiagnostic((...args) => diagnostics.push(args));
    expect(() => engine.play(cue(), recordingBuffer(1))).not.toThrow();
    expect(engine.ensureContext()).toBeNull();
    expect(engine.getStatus().playing).toBe(false);
    expect(diagnostics[0]).toEqual(['warn', 'Falha no motor de áudio', { operation: 'ensureContext', error: 'no audio device' }]);
  });

  it('ignores a diagnostic or end handler that throws', () => {
    const h = started(0);
    h.engine.onDiagnostic(() => {
      throw new Error('logger down');
    });
    h.engine.onEnded(() => {
      throw new Error('controller bug');
    });
    h.engine.play(cue({ end: 0.5 }), recordingBuffer(1));
    expect(() => h.advance(1)).not.toThrow();
    expect(() => h.engine.rebuildContext('manual')).not.toThrow();
    expect(h.engine.getStatus().playing).toBe(false);
  });
});

describe('a cue fired on a context made a moment ago', () => {
  /** A web view that sounds nothing of a context before its clock reaches 2 s. */
  function young(at: number): EngineHarness {
    const h = new EngineHarness({ earliestStartSeconds: 2 });
    h.engine.ensureContext();
    h.advance(at);
    return h;
  }

  it('starts whole at the earliest start, standing at its first sample until then, and ends after its whole region', () => {
    const h = young(0.5);
    h.engine.play(cue({ start: 1, end: 3 }), recordingBuffer(10));
    const voice = h.engine.node!;
    expect(sourceOf(voice).started).toEqual({ when: 2, offset: 1, duration: undefined });
    expect(declick(voice).valueAt(1.99)).toBe(0);
    expect(declick(voice).valueAt(2.06)).toBeCloseTo(1, 9);
    // The fall before the end point counts from the held-back start.
    expect(declick(voice).valueAt(3.94)).toBeCloseTo(1, 9);
    expect(declick(voice).valueAt(4)).toBe(0);
    h.advance(1);
    expect(h.engine.getStatus().position).toBe(0);
    h.advance(1.5);
    expect(h.engine.getStatus().position).toBeCloseTo(1, 6);
    h.advance(0.9);
    expect(h.ended).toEqual([]);
    h.advance(0.3);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('ends on time by the wall clock when the audio clock stood still while the sound was held back', () => {
    const h = young(0.5);
    // An earlier sound made the web view hold back: its clock stands at 0.5 s a second in.
    h.audioStalled = true;
    h.advance(0.5);
    h.engine.play(cue({ end: 1 }), recordingBuffer(5));
    h.advance(0.5);
    // The clock runs again and catches up with the wall clock.
    h.audioStalled = false;
    h.ctx.currentTime = 1.5;
    h.advance(1.5);
    expect(h.ended).toEqual([]);
    h.advance(0.1);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('ends after its whole region when the audio clock started late and lags the wall clock', () => {
    const h = new EngineHarness({ earliestStartSeconds: 2 });
    h.engine.ensureContext();
    h.audioStalled = true;
    h.advance(0.3);
    h.audioStalled = false;
    h.advance(1.2);
    // 1.5 s of wall clock, 1.2 s of audio clock: the cue sounds from 2.3 s of wall clock on.
    h.engine.play(cue({ end: 1 }), recordingBuffer(5));
    h.advance(1.85);
    expect(h.ended).toEqual([]);
    h.advance(0.1);
    expect(h.ended).toEqual(['cue_1']);
  });

  it('starts at once on a context whose clock has passed the earliest start', () => {
    const h = young(2.5);
    h.engine.play(cue({ start: 1 }), recordingBuffer(10));
    expect(sourceOf(h.engine.node!).started).toMatchObject({ when: 2.5, offset: 1 });
  });

  it('keeps the held-back start when the loop is switched, and a stop before it sounds nothing', () => {
    const h = young(0.5);
    h.engine.play(cue({ id: 'a', end: 1, fadeInSec: 0.5 }), recordingBuffer(5));
    expect(h.engine.setLoopLive('a', true)).toBe(true);
    const looped = h.engine.node!;
    expect(sourceOf(looped).started).toMatchObject({ when: 2, offset: 0 });
    expect(sourceOf(looped).loop).toBe(true);
    // Still fading in over its own time, and no fall at the old end point.
    expect(envelope(looped).valueAt(2.25)).toBeCloseTo(0.5, 6);
    expect(declick(looped).valueAt(3.5)).toBeCloseTo(1, 9);
    h.advance(5);
    expect(h.ended).toEqual([]);

    const h2 = young(0.5);
    h2.engine.play(cue({ id: 'b' }), recordingBuffer(5));
    const held = sourceOf(h2.engine.node!);
    h2.engine.stop();
    expect(Math.max(...held.stops)).toBeLessThan(2);
    expect(h2.engine.getStatus().playing).toBe(false);
  });

  describe('on a context that replaces the first', () => {
    /** Advances until the engine has made its second context, and not further. */
    function untilReplaced(h: EngineHarness): void {
      for (let i = 0; i < 8000 && h.contexts.length < 2; i++) h.advance(0.05);
      expect(h.contexts.length).toBe(2);
    }

    it('carries a cue resumed by recover on at once, while the old voice still falls in the old context', () => {
      const h = young(3);
      h.engine.play(cue({ loop: true }), recordingBuffer(10));
      h.advance(1);
      const old = h.engine.node!;
      h.engine.recover();
      const voice = h.engine.node!;
      expect(voice.source.context).toBe(h.contexts[1].asContext());
      expect(sourceOf(voice).started).toMatchObject({ when: 0, offset: expect.closeTo(1, 6) });
      expect(declick(voice).valueAt(0.06)).toBeCloseTo(1, 9);
      expect(declick(old).valueAt(4.03)).toBeCloseTo(0.5, 6);
      expect(h.contexts[0].closeCalls).toBe(0);
      h.advance(0.2);
      expect(h.engine.getStatus()).toMatchObject({ playing: true, position: expect.closeTo(1.2, 6) });
    });

    it.each([
      ['a device change', (h: EngineHarness) => h.devices.dispatchEvent(new Event('devicechange'))],
      ['a wake from sleep', (h: EngineHarness) => h.clock.sleep(60_000)],
      [
        'five minutes without sound',
        (h: EngineHarness) => {
          h.engine.play(cue({ end: 0.5 }), recordingBuffer(1));
          h.advance(1);
        },
      ],
    ])('starts a GO 0.2 s after a replacement for %s at once', (_name, replace) => {
      const h = young(3);
      replace(h);
      untilReplaced(h);
      h.advance(0.2);
      const endedBefore = h.ended.length;
      const clock = h.ctx.currentTime;
      expect(clock).toBeLessThan(0.3);
      h.engine.play(cue({ id: 'go', end: 1 }), recordingBuffer(5));
      expect(sourceOf(h.engine.node!).started?.when).toBe(clock);
      h.advance(1.1);
      expect(h.ended.slice(endedBefore)).toEqual(['go']);
    });

    it('holds a replacement back as long as the engine is told to, for a web view that needs it', () => {
      const h = new EngineHarness({ earliestStartSeconds: 2, laterEarliestStartSeconds: 1 });
      h.engine.ensureContext();
      h.advance(3);
      h.engine.play(cue({ loop: true }), recordingBuffer(10));
      expect(sourceOf(h.engine.node!).started?.when).toBe(3);
      h.engine.recover();
      expect(sourceOf(h.engine.node!).started).toMatchObject({ when: 1, offset: 0 });
      h.engine.rebuildContext('test');
      h.advance(1.5);
      h.engine.play(cue({ end: 1 }), recordingBuffer(5));
      expect(sourceOf(h.engine.node!).started?.when).toBeCloseTo(1.5, 6);
    });
  });
});
