import type { RuntimeKind } from '../../model/runtime-kind';
import { showRig } from './show-rig';

/** A show of `count` one-second cues named "Cue 01", "Cue 02"…, one per track, every track decoded. */
export function numberedShow(count: number, kind: RuntimeKind = 'desktop', rehearsal = false) {
  const tracks = Array.from({ length: count }, (_, i) => `Cue ${String(i + 1).padStart(2, '0')}`);
  return showRig({ tracks, seconds: 1, kind, rehearsal });
}
