import type { Cue, EffectKind } from '../model/cue';
import type { CuePatch } from '../model/timeline-editor';
import { effectParamPatch, fadeTimePatch } from './cue-effect-edits';
import { EFFECT_DEFAULTS, type ParamEffectKind } from './effect-defaults';

/** One slider of an effect block: where it stands, what it reads and what a move writes. */
export interface EffectSlider {
  nameKey: string;
  min: number;
  max: number;
  step: number;
  value(cue: Cue): number;
  readout(cue: Cue): string;
  patch(cue: Cue, value: number): CuePatch;
}

/** Rounded to the nearest whole number, halves upwards. */
const round = Math.round;

function param(cue: Cue, kind: ParamEffectKind, name: string): number {
  const record = (cue.fx?.[kind] ?? EFFECT_DEFAULTS[kind]) as unknown as Record<string, number>;
  const value = record[name];
  return typeof value === 'number' ? value : (EFFECT_DEFAULTS[kind] as unknown as Record<string, number>)[name];
}

function fade(nameKey: string, field: 'fadeInSec' | 'fadeOutSec'): EffectSlider {
  return {
    nameKey,
    min: 0,
    max: 30,
    step: 0.1,
    value: (cue) => Math.min(30, cue[field] ?? 0),
    readout: (cue) => `${(cue[field] ?? 0).toFixed(1)} s`,
    patch: (cue, value) => fadeTimePatch(cue, field, value),
  };
}

/** A share of 0..1 shown and set in whole per cent. */
function percent(nameKey: string, kind: ParamEffectKind, name: string, max = 100): EffectSlider {
  return {
    nameKey,
    min: 0,
    max,
    step: 1,
    value: (cue) => round(param(cue, kind, name) * 100),
    readout: (cue) => `${round(param(cue, kind, name) * 100)}%`,
    patch: (cue, value) => effectParamPatch(cue, kind, name, value / 100),
  };
}

function milliseconds(nameKey: string, kind: ParamEffectKind, name: string, max: number, step: number): EffectSlider {
  return {
    nameKey,
    min: 0,
    max,
    step,
    value: (cue) => round(param(cue, kind, name)),
    readout: (cue) => `${round(param(cue, kind, name))} ms`,
    patch: (cue, value) => effectParamPatch(cue, kind, name, value),
  };
}

function band(nameKey: string, name: string): EffectSlider {
  return {
    nameKey,
    min: -12,
    max: 12,
    step: 1,
    value: (cue) => param(cue, 'eq', name),
    readout: (cue) => {
      const value = round(param(cue, 'eq', name));
      // Only a positive gain gets a sign of its own; -0 reads as 0.
      return `${value > 0 ? '+' : ''}${value === 0 ? 0 : value} dB`;
    },
    patch: (cue, value) => effectParamPatch(cue, 'eq', name, value),
  };
}

/** The sliders of each effect, in the order they are shown. */
export const EFFECT_SLIDERS: Readonly<Record<EffectKind, readonly EffectSlider[]>> = Object.freeze({
  fade: [fade('cue.fx.fadeIn', 'fadeInSec'), fade('cue.fx.fadeOut', 'fadeOutSec')],
  reverb: [percent('cue.fx.reverbMix', 'reverb', 'mix'), percent('cue.fx.reverbSize', 'reverb', 'size')],
  delay: [milliseconds('cue.fx.delayTime', 'delay', 'timeMs', 1000, 10), percent('cue.fx.delayFeedback', 'delay', 'feedback', 90)],
  distortion: [percent('cue.fx.distortionAmount', 'distortion', 'amount')],
  chorus: [
    milliseconds('cue.fx.chorusDepth', 'chorus', 'depthMs', 20, 1),
    {
      nameKey: 'cue.fx.chorusRate',
      min: 1,
      max: 50,
      step: 1,
      // The slider counts tenths of a hertz.
      value: (cue) => round(param(cue, 'chorus', 'rateHz') * 10),
      readout: (cue) => `${param(cue, 'chorus', 'rateHz').toFixed(1)} Hz`,
      patch: (cue, value) => effectParamPatch(cue, 'chorus', 'rateHz', value / 10),
    },
  ],
  eq: [band('cue.fx.eqLow', 'lowDb'), band('cue.fx.eqMid', 'midDb'), band('cue.fx.eqHigh', 'highDb')],
});
