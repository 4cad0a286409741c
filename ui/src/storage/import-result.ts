import type { Cue, TrackSettings } from '../model/cue';

/** What reading a saved project or a complete export yields, for the controller to apply. */
export interface ImportResult {
  name: string;
  color: string;
  timeline: Cue[];
  /** One file per track found, in document order, named by its `originalFileName`. */
  files: File[];
  trackSettings: TrackSettings;
  /** The `originalFileName` of every track whose audio was not found, in document order. */
  missingTracks: string[];
}
