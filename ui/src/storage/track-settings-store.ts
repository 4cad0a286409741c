import type { TrackSettings } from '../model/cue';

/** Where a browser kind keeps the trims each track's next cue starts with. */
export interface TrackSettingsStore {
  save(settings: TrackSettings): Promise<void>;
  load(): Promise<TrackSettings>;
}
