import type { Cue } from '../model/cue';

/**
 * The tracks in the order the cue list first uses them, then the ones no cue uses, each
 * group in its own order: decodes queued so let cue 1 sound first.
 */
export function inCueOrder<T extends { key: string }>(tracks: readonly T[], timeline: readonly Cue[]): T[] {
  const firstUse = new Map<string, number>();
  timeline.forEach((cue, index) => {
    if (!firstUse.has(cue.libId)) firstUse.set(cue.libId, index);
  });
  const rank = (track: T): number => firstUse.get(track.key) ?? timeline.length;
  // A stable sort keeps the file's order among equals.
  return [...tracks].sort((a, b) => rank(a) - rank(b));
}
