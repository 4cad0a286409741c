import { describe, expect, it } from 'vitest';
import { EngineHarness } from './test-support/engine-harness';
import type { RecordingAnalyser, RecordingCompressor, RecordingGain } from './test-support/recording-audio-context';
import { recordingBuffer } from './test-support/recording-audio-context';
import { cue, mark, schedule } from './test-support/schedule';

const chainOf = (h: EngineHarness) => ({
  master: h.engine.masterGain as unknown as RecordingGain,
  autoLevel: h.engine.autoLevelGain as unknown as RecordingGain,
  analyser: h.engine.analyser as unknown as RecordingAnalyser,
  compressor: h.engine.compressor as unknown as RecordingCompressor,
  output: h.engine.outputGain as unknown as RecordingGain,
});

/**
 * A steady programme at `levelDb` (RMS) before the leveller. The meter sits after the
 * auto-level gain, so it hears the programme times that gain's present value.
 */
function steadyProgramme(h: EngineHarness, levelDb: number): void {
  const { analyser, autoLevel } = chainOf(h);
  const amplitude = 10 ** (levelDb / 20);
  analyser.signal = (out) => out.fill(amplitude * autoLevel.gain.value);
}

function soundingLongCue(h: EngineHarness): void {
  h.engine.play(cue({ loop: true, end: 60 }), recordingBuffer(60));
}

describe('the master chain', () => {
  it('runs master gain, auto-level gain, meter, compressor and master volume into the destination', () => {
    const h = new EngineHarness();
    h.engine.autoLevelDb = 6;
    h.engine.setMasterVolume(80);
    h.engine.ensureContext();
    const { master, autoLevel, analyser, compressor, output } = chainOf(h);
    expect([...master.outputs]).toEqual([autoLevel]);
    expect([...autoLevel.outputs]).toEqual([analyser]);
    expect([...analyser.outputs]).toEqual([compressor]);
    expect([...compressor.outputs]).toEqual([output]);
    // The master volume reaches the destination while a cue sounds (see the output gate's tests).
    soundingLongCue(h);
    expect([...output.outputs]).toEqual([h.ctx.destination]);
    expect(master.gain.value).toBe(1);
    expect(autoLevel.gain.value).toBeCloseTo(10 ** (6 / 20), 12);
    expect(analyser.fftSize).toBe(1024);
    expect([compressor.threshold, compressor.knee, compressor.ratio, compressor.attack, compressor.release].map((p) => p.value)).toEqual([
      -24, 30, 3, 0.02, 0.25,
    ]);
    expect(output.gain.value).toBeCloseTo(0.8, 12);
    expect(h.engine._peakBuf?.length).toBe(1024);
  });

  it('glides the master volume over 0.05 s and has no bound of its own', () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    h.advance(1);
    const { output } = chainOf(h);
    h.engine.setMasterVolume(150);
    h.engine.setMasterVolume(0);
    expect(schedule(output.gain)).toEqual([
      ['setTargetAtTime', 1.5, 1],
      ['setTargetAtTime', 0, 1],
    ]);
    expect(output.gain.calls.map((c) => c.timeConstant).filter(Boolean)).toEqual([0.05, 0.05]);
  });

  it('starts a rebuilt context at the leveller gain and volume reached before', () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    h.engine.setMasterVolume(40);
    h.engine.autoLevelDb = -3.6;
    const firstPeakBuf = h.engine._peakBuf;
    h.engine.rebuildContext('test');
    expect(chainOf(h).autoLevel.gain.value).toBeCloseTo(10 ** (-3.6 / 20), 12);
    expect(chainOf(h).output.gain.value).toBeCloseTo(0.4, 12);
    expect(h.engine._peakBuf).not.toBe(firstPeakBuf);
  });
});

describe('the auto-leveller', () => {
  it('climbs 0.4 dB a tick towards a quiet programme and settles at half the distance to −20 dB', () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    soundingLongCue(h);
    steadyProgramme(h, -30);
    const { autoLevel } = chainOf(h);
    const seen: number[] = [];
    for (let i = 0; i < 3; i++) {
      h.advance(0.15);
      seen.push(h.engine.autoLevelDb);
    }
    expect(seen).toEqual([0.4, 0.8, 1.2].map((v) => expect.closeTo(v, 9)));
    const [last] = autoLevel.gain.calls.slice(-1);
    expect(last).toMatchObject({ method: 'setTargetAtTime', timeConstant: 1.2, value: expect.closeTo(10 ** (1.2 / 20), 9) });
    h.advance(60);
    expect(h.engine.autoLevelDb).toBeCloseTo(5, 1);
    expect(h.engine.getStatus().autoLevelDb).toBe(h.engine.autoLevelDb);
  });

  it.each([
    [-10, -5],
    [-20, 0],
    [-50, 10],
    [0, -10],
  ])('settles a programme at %s dB at %s dB', (level, settled) => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    soundingLongCue(h);
    steadyProgramme(h, level);
    h.advance(90);
    expect(h.engine.autoLevelDb).toBeCloseTo(settled, 1);
  });

  it.each([
    ['silence', (h: EngineHarness) => steadyProgramme(h, -81)],
    ['a short cue', (h: EngineHarness) => (h.engine.play(cue({ end: 4 }), recordingBuffer(10)), steadyProgramme(h, -40))],
    ['a paused cue', (h: EngineHarness) => (h.engine.pause(), steadyProgramme(h, -40))],
    ['the leveller switched off', (h: EngineHarness) => (h.engine.setAutoLevelEnabled(false), (h.engine.autoLevelDb = 2.5), steadyProgramme(h, -40))],
  ])('leaves the gain where it was during %s', (_name, arrange) => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    soundingLongCue(h);
    h.engine.autoLevelDb = 2.5;
    arrange(h);
    const before = mark(chainOf(h).autoLevel.gain);
    h.advance(3);
    expect(h.engine.autoLevelDb).toBe(2.5);
    expect(schedule(chainOf(h).autoLevel.gain, before)).toEqual([]);
  });

  it('returns to unity within about a second when switched off while a cue sounds, and resumes from 0', () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    soundingLongCue(h);
    steadyProgramme(h, -40);
    h.advance(3);
    expect(h.engine.autoLevelDb).toBeGreaterThan(5);
    const { autoLevel } = chainOf(h);
    const now = h.ctx.currentTime;
    h.engine.setAutoLevelEnabled(false);
    expect(h.engine.autoLevelDb).toBe(0);
    expect(autoLevel.gain.calls.at(-1)).toEqual({ method: 'setTargetAtTime', time: now, value: 1, timeConstant: 0.3 });
    h.advance(1);
    expect(autoLevel.gain.value).toBeCloseTo(1, 1);
    h.engine.setAutoLevelEnabled(true);
    h.advance(0.15);
    expect(h.engine.autoLevelDb).toBeCloseTo(0.4, 9);
  });

  it('keeps a single tick timer across context rebuilds', () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    const timers = h.clock.pending();
    h.engine.rebuildContext('test');
    h.advance(1);
    // the rebuild's close timer has fired by now; heartbeat and tick remain
    expect(h.clock.pending()).toBe(timers);
  });
});
