import type { Cue, TrackSettings } from '../model/cue';
import type { DeferredFile } from './file-bytes';

/** What reading a saved project or a complete export yields, for the controller to apply. */
export interface ImportResult {
  name: string;
  color: string;
  timeline: Cue[];
  /** One file per track found, in document order, named by its `originalFileName`. */
  files: Array<File | DeferredFile>;
  trackSettings: TrackSettings;
  /** The `originalFileName` of every track whose audio was not found, in document order. */
  missingTracks: string[];
}
