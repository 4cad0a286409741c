import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CueEffects } from '../model/cue';
import { makeRehearsalEngine } from './rehearsal-engine';

const EVERY_EFFECT: CueEffects = {
  fade: { on: true },
  distortion: { on: true, amount: 0.5 },
  chorus: { on: true, depthMs: 4, rateHz: 1.5 },
  delay: { on: true, timeMs: 250, feedback: 0.4 },
  reverb: { on: true, mix: 0.3, size: 0.5 },
  eq: { on: true, lowDb: 3, midDb: -2, highDb: 4 },
};

describe('the rehearsal engine', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['a plain cue', undefined],
    ['a cue with every effect', EVERY_EFFECT],
  ])('plays and stops %s without a failure, a timer or a real audio context', (_, fx) => {
    // Real contexts and timers would outlive the rehearsal: a sound device held, a tick for ever.
    const contexts = vi.spyOn(window, 'AudioContext');
    const timeouts = vi.spyOn(window, 'setTimeout');
    const intervals = vi.spyOn(window, 'setInterval');
    const engine = makeRehearsalEngine();
    expect(engine).not.toBeNull();
    const failures: string[] = [];
    engine!.onDiagnostic((_level, message, context) => failures.push(`${message} ${JSON.stringify(context)}`));
    const buffer = new AudioBuffer({ length: 4800, numberOfChannels: 2, sampleRate: 48000 });

    engine!.play({ id: 'c1', loop: false, start: 0, end: null, fadeInSec: 0.5, fadeOutSec: 0.5, fx }, buffer);
    expect(engine!.getStatus()).toMatchObject({ cueId: 'c1', playing: true });
    engine!.stop();

    expect(engine!.getStatus().playing).toBe(false);
    expect(failures).toEqual([]);
    expect(contexts).not.toHaveBeenCalled();
    expect(timeouts).not.toHaveBeenCalled();
    expect(intervals).not.toHaveBeenCalled();
  });
});
