import { describe, expect, it } from 'vitest';
import type { Cue } from '../model/cue';
import { activeEffects, effectParamPatch, orderPatch, stepEffectPatch, toggleEffectPatch } from './cue-effect-edits';
import { EFFECT_SLIDERS } from './effect-sliders';
import { isFadeOn } from './is-fade-on';
import { moveEffect } from './move-effect';

function cue(fields: Partial<Cue> = {}): Cue {
  return { id: 'c1', libId: 'lib_a.wav_10', name: 'a', loop: false, start: 0, end: null, ...fields };
}

/** The cue after a patch, as the editor merges it. */
function apply(base: Cue, patch: Partial<Cue> | null): Cue {
  return { ...base, ...patch };
}

describe('moveEffect', () => {
  it.each([
    ['towards the end lands just after the target', ['fade', 'distortion', 'chorus'], 'fade', 'chorus', ['distortion', 'chorus', 'fade', 'delay', 'reverb', 'eq']],
    ['towards the front lands just before it', null, 'reverb', 'fade', ['reverb', 'fade', 'distortion', 'chorus', 'delay', 'eq']],
    ['onto itself changes nothing', null, 'eq', 'eq', ['fade', 'distortion', 'chorus', 'delay', 'reverb', 'eq']],
    ['a damaged order is mended first', ['eq', 'bogus', 'eq'], 'fade', 'eq', ['fade', 'eq', 'distortion', 'chorus', 'delay', 'reverb']],
  ] as const)('%s', (_, order, kind, target, expected) => {
    expect(moveEffect(order as readonly unknown[] | null, kind, target)).toEqual(expected);
  });
});

describe('isFadeOn', () => {
  it.each([
    [{}, false],
    [{ fadeInSec: 2 }, true],
    [{ fadeOutSec: 0.5 }, true],
    [{ fadeInSec: 2, fx: { fade: { on: false } } }, false],
    [{ fx: { fade: { on: true } } }, true],
    // A fade record without its switch plays its fades, as a project file may hold it.
    [{ fadeInSec: 2, fx: { fade: {} } }, true],
  ])('%j gives %s', (fields, on) => {
    expect(isFadeOn(cue(fields as Partial<Cue>))).toBe(on);
  });
});

describe('switching effects with the chips', () => {
  it('switches the fade of a new cue on with one second each way, and off and on again keeps the times', () => {
    const on = apply(cue(), toggleEffectPatch(cue(), 'fade'));
    expect(on).toMatchObject({ fadeInSec: 1, fadeOutSec: 1, fx: { fade: { on: true } } });
    const edited = apply(on, { fadeInSec: 4 });
    const off = apply(edited, toggleEffectPatch(edited, 'fade'));
    expect(off).toMatchObject({ fadeInSec: 4, fadeOutSec: 1, fx: { fade: { on: false } } });
    expect(apply(off, toggleEffectPatch(off, 'fade'))).toMatchObject({ fadeInSec: 4, fadeOutSec: 1, fx: { fade: { on: true } } });
  });

  it('switches off a fade stored as times only by writing its record', () => {
    expect(toggleEffectPatch(cue({ fadeInSec: 3 }), 'fade')).toEqual({ fx: { fade: { on: false } } });
  });

  it('fills in the reverb defaults once and keeps them when switched off, with the rest of the record', () => {
    const base = cue({ fx: { order: ['eq', 'fade'], delay: { on: true, timeMs: 500, feedback: 0.1 } } });
    const on = apply(base, toggleEffectPatch(base, 'reverb'));
    expect(on.fx).toEqual({ order: ['eq', 'fade'], delay: { on: true, timeMs: 500, feedback: 0.1 }, reverb: { mix: 0.35, size: 0.55, on: true } });
    expect(apply(on, toggleEffectPatch(on, 'reverb')).fx?.reverb).toEqual({ mix: 0.35, size: 0.55, on: false });
  });

  it('lets a parameter move keep a switched-off effect off', () => {
    const base = cue({ fx: { reverb: { on: false, mix: 0.2, size: 0.3 } } });
    expect(effectParamPatch(base, 'reverb', 'mix', 0.5).fx?.reverb).toEqual({ on: false, mix: 0.5, size: 0.3 });
    expect(effectParamPatch(cue(), 'delay', 'timeMs', 100).fx?.delay).toEqual({ on: true, timeMs: 100, feedback: 0.22 });
  });
});

describe('ordering the blocks', () => {
  const both = cue({ fadeInSec: 1, fx: { fade: { on: true }, reverb: { on: true, mix: 0.35, size: 0.55 } } });

  it('reads the active effects in chain order and steps reverb above fade', () => {
    expect(activeEffects(both)).toEqual(['fade', 'reverb']);
    expect(stepEffectPatch(both, 'fade', -1)).toBeNull();
    expect(stepEffectPatch(both, 'reverb', 1)).toBeNull();
    const moved = apply(both, stepEffectPatch(both, 'reverb', -1));
    expect(moved.fx?.order).toEqual(['reverb', 'fade', 'distortion', 'chorus', 'delay', 'eq']);
    expect(activeEffects(moved)).toEqual(['reverb', 'fade']);
  });

  it('steps past inactive kinds to the next active one', () => {
    const spread = cue({ fx: { distortion: { on: true, amount: 0.4 }, eq: { on: true, lowDb: 0, midDb: 0, highDb: 0 } } });
    const moved = apply(spread, stepEffectPatch(spread, 'distortion', 1));
    expect(activeEffects(moved)).toEqual(['eq', 'distortion']);
  });

  it('a drop onto itself keeps the order', () => {
    expect(orderPatch(both, 'fade', 'fade').fx?.order).toEqual(['fade', 'distortion', 'chorus', 'delay', 'reverb', 'eq']);
  });
});

describe('the sliders', () => {
  const slider = (kind: keyof typeof EFFECT_SLIDERS, key: string) => EFFECT_SLIDERS[kind].find((s) => s.nameKey === key)!;

  it('sets the chorus rate in tenths and reads a stored rate below the range with one decimal', () => {
    const rate = slider('chorus', 'cue.fx.chorusRate');
    const moved = apply(cue(), rate.patch(cue(), 12));
    expect(moved.fx?.chorus).toEqual({ on: true, depthMs: 6, rateHz: 1.2 });
    expect(rate.readout(moved)).toBe('1.2 Hz');
    const slow = cue({ fx: { chorus: { on: true, depthMs: 6, rateHz: 0.05 } } });
    expect(rate.readout(slow)).toBe('0.1 Hz');
    expect(rate.value(slow)).toBeLessThanOrEqual(rate.min);
  });

  it.each([
    [3, '+3 dB'],
    [0, '0 dB'],
    [-4, '-4 dB'],
  ])('reads an equaliser gain of %s as %s', (gain, text) => {
    const low = slider('eq', 'cue.fx.eqLow');
    expect(low.readout(cue({ fx: { eq: { on: true, lowDb: gain, midDb: 0, highDb: 0 } } }))).toBe(text);
  });

  it('reads the fade, share and time sliders and writes their values', () => {
    const faded = cue({ fadeInSec: 45, fx: { delay: { on: true, timeMs: 1400, feedback: 0.225 } } });
    const fadeIn = slider('fade', 'cue.fx.fadeIn');
    expect([fadeIn.value(faded), fadeIn.readout(faded)]).toEqual([30, '45.0 s']);
    expect(fadeIn.patch(faded, 2.5)).toEqual({ fadeInSec: 2.5, fx: { delay: faded.fx!.delay, fade: { on: true } } });
    const time = slider('delay', 'cue.fx.delayTime');
    expect([time.max, time.step, time.readout(faded)]).toEqual([1000, 10, '1400 ms']);
    const feedback = slider('delay', 'cue.fx.delayFeedback');
    expect([feedback.max, feedback.value(faded), feedback.readout(faded)]).toEqual([90, 23, '23%']);
    expect(feedback.patch(faded, 40).fx?.delay?.feedback).toBe(0.4);
  });
});
