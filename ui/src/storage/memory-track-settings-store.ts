import type { TrackSettings } from '../model/cue';
import type { TrackSettingsStore } from './track-settings-store';

/** The web demo's track settings: one value in memory, handed back as it is. */
export class MemoryTrackSettingsStore implements TrackSettingsStore {
  private settings: TrackSettings = {};

  async save(settings: TrackSettings): Promise<void> {
    this.settings = settings;
  }

  async load(): Promise<TrackSettings> {
    return this.settings;
  }
}
