import type { Cue } from '../../model/cue';
import type { RecordingEngine } from './recording-engine';

/** The names of the cues the rig's engine was asked to play, in order. */
export function playedNames(rig: { engine: RecordingEngine }): string[] {
  return rig.engine.plays.map((call) => (call.cue as Cue).name);
}
