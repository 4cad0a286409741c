import type { ChorusEffect, DelayEffect, DistortionEffect, EqEffect, ReverbEffect } from '../model/cue';

/** The effects with parameters: every kind but the fade, whose times live on the cue. */
export type ParamEffectKind = 'reverb' | 'delay' | 'distortion' | 'chorus' | 'eq';

export interface EffectDefaults {
  reverb: Omit<ReverbEffect, 'on'>;
  delay: Omit<DelayEffect, 'on'>;
  distortion: Omit<DistortionEffect, 'on'>;
  chorus: Omit<ChorusEffect, 'on'>;
  eq: Omit<EqEffect, 'on'>;
}

/** What an effect starts with the first time it is switched on. */
export const EFFECT_DEFAULTS: Readonly<EffectDefaults> = Object.freeze({
  reverb: Object.freeze({ mix: 0.35, size: 0.55 }),
  delay: Object.freeze({ timeMs: 280, feedback: 0.22 }),
  distortion: Object.freeze({ amount: 0.4 }),
  chorus: Object.freeze({ depthMs: 6, rateHz: 1.2 }),
  eq: Object.freeze({ lowDb: 0, midDb: 0, highDb: 0 }),
});
