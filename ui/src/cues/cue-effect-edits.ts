import { normaliseEffectOrder, type Cue, type CueEffects, type EffectKind } from '../model/cue';
import type { CuePatch } from '../model/timeline-editor';
import { EFFECT_DEFAULTS, type ParamEffectKind } from './effect-defaults';
import { isFadeOn } from './is-fade-on';
import { moveEffect } from './move-effect';

/** The order of the chips, which is not the chain's order. */
export const CHIP_ORDER: readonly EffectKind[] = Object.freeze(['fade', 'reverb', 'distortion', 'delay', 'chorus', 'eq']);

export function isEffectActive(cue: Cue, kind: EffectKind): boolean {
  if (kind === 'fade') return isFadeOn(cue);
  return cue.fx?.[kind]?.on === true;
}

/** The active kinds in the order the sound passes through them. */
export function activeEffects(cue: Cue): EffectKind[] {
  return normaliseEffectOrder(cue.fx?.order).filter((kind) => isEffectActive(cue, kind));
}

/** Every effects patch carries the whole record, so no member the cue had is lost. */
function withFx(cue: Cue, changes: CueEffects): CueEffects {
  return { ...(cue.fx ?? {}), ...changes };
}

/** A chip press: the first switch-on fills in the defaults; a switch-off keeps the parameters. */
export function toggleEffectPatch(cue: Cue, kind: EffectKind): CuePatch {
  if (kind === 'fade') {
    const on = !isFadeOn(cue);
    const patch: CuePatch = { fx: withFx(cue, { fade: { on } }) };
    // A fade switched on with no times would be silent about it.
    if (on && !((cue.fadeInSec ?? 0) > 0) && !((cue.fadeOutSec ?? 0) > 0)) {
      patch.fadeInSec = 1;
      patch.fadeOutSec = 1;
    }
    return patch;
  }
  const present = cue.fx?.[kind];
  const record = { ...EFFECT_DEFAULTS[kind], ...present, on: !(present?.on ?? false) };
  return { fx: withFx(cue, { [kind]: record }) };
}

/** A fade slider moved: its time, and the fade on. */
export function fadeTimePatch(cue: Cue, field: 'fadeInSec' | 'fadeOutSec', value: number): CuePatch {
  return { [field]: value, fx: withFx(cue, { fade: { on: true } }) };
}

/** A parameter slider moved: the cue's own `on` wins over the implied switch-on. */
export function effectParamPatch(cue: Cue, kind: ParamEffectKind, param: string, value: number): CuePatch {
  const record = { ...EFFECT_DEFAULTS[kind], on: true, ...cue.fx?.[kind], [param]: value };
  return { fx: withFx(cue, { [kind]: record }) };
}

/** Moves a block past its neighbour among the active ones; null when it has none that way. */
export function stepEffectPatch(cue: Cue, kind: EffectKind, direction: -1 | 1): CuePatch | null {
  const active = activeEffects(cue);
  const neighbour = active[active.indexOf(kind) + direction];
  if (!neighbour || !active.includes(kind)) return null;
  return orderPatch(cue, kind, neighbour);
}

export function orderPatch(cue: Cue, kind: EffectKind, target: EffectKind): CuePatch {
  return { fx: withFx(cue, { order: moveEffect(cue.fx?.order, kind, target) }) };
}
