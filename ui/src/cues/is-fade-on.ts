import type { Cue } from '../model/cue';

/**
 * A stored fade record decides, as the engine reads it: only `on: false` switches the fades
 * off. A cue from before the record existed counts its times.
 */
export function isFadeOn(cue: Pick<Cue, 'fx' | 'fadeInSec' | 'fadeOutSec'>): boolean {
  if (cue.fx?.fade) return cue.fx.fade.on !== false;
  return (cue.fadeInSec ?? 0) > 0 || (cue.fadeOutSec ?? 0) > 0;
}
