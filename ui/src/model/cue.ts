/** One of the six effect stages a cue's sound can pass through. */
export type EffectKind = 'fade' | 'distortion' | 'chorus' | 'delay' | 'reverb' | 'eq';

/** The default processing order, first stage to last. */
export const EFFECT_ORDER: readonly EffectKind[] = Object.freeze([
  'fade',
  'distortion',
  'chorus',
  'delay',
  'reverb',
  'eq',
] as const);

/** `on: false` silences the envelope fades while the fade times keep their values. */
export interface FadeEffect {
  on: boolean;
}

/** `amount` 0..1: dry share 1 − amount, wet share amount. */
export interface DistortionEffect {
  on: boolean;
  amount: number;
}

/** `depthMs` 0..20, `rateHz` 0.05..5. */
export interface ChorusEffect {
  on: boolean;
  depthMs: number;
  rateHz: number;
}

/** `timeMs` 0..1500, `feedback` 0..0.9. */
export interface DelayEffect {
  on: boolean;
  timeMs: number;
  feedback: number;
}

/** `mix` and `size` 0..1. */
export interface ReverbEffect {
  on: boolean;
  mix: number;
  size: number;
}

/** Each band −12..+12 dB. */
export interface EqEffect {
  on: boolean;
  lowDb: number;
  midDb: number;
  highDb: number;
}

/**
 * A cue's effect settings. Every member is optional: the model sets no defaults,
 * and the ranges above are where the effect chain clamps, not what a record may hold.
 */
export interface CueEffects {
  order?: EffectKind[];
  fade?: FadeEffect;
  distortion?: DistortionEffect;
  chorus?: ChorusEffect;
  delay?: DelayEffect;
  reverb?: ReverbEffect;
  eq?: EqEffect;
}

/**
 * One entry of the cue list. A cue is a value: edits build a new record.
 * The last five fields stay absent until an edit sets them; an absent fade time counts as 0.
 */
export interface Cue {
  id: string;
  libId: string;
  name: string;
  loop: boolean;
  /** Trim-in, seconds from the start of the decoded audio. */
  start: number;
  /** Trim-out in seconds; null plays to the end of the audio. */
  end: number | null;
  fadeInSec?: number;
  fadeOutSec?: number;
  fx?: CueEffects;
  /** "#rrggbb", or null for untagged. */
  tagColor?: string | null;
  note?: string | null;
}

/** The trims a new cue of a track starts with: a copy of the last edited cue of that name. */
export interface TrackSettingsEntry {
  loop: boolean;
  start: number;
  end: number | null;
}

/** Track name → the trims its next cue starts with. */
export type TrackSettings = Record<string, TrackSettingsEntry>;

const KINDS: ReadonlySet<string> = new Set(EFFECT_ORDER);

function isEffectKind(value: unknown): value is EffectKind {
  return typeof value === 'string' && KINDS.has(value);
}

/**
 * The effective stage order: the stored kinds first (unknown and repeated ones dropped),
 * then every kind the stored order left out, in the default order. Always all six, once each,
 * so a damaged or old `order` can never lose a stage.
 */
export function normaliseEffectOrder(order?: readonly unknown[] | null): EffectKind[] {
  const result: EffectKind[] = [];
  if (Array.isArray(order)) {
    for (const kind of order) {
      if (isEffectKind(kind) && !result.includes(kind)) result.push(kind);
    }
  }
  for (const kind of EFFECT_ORDER) {
    if (!result.includes(kind)) result.push(kind);
  }
  return result;
}
