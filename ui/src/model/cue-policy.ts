import type { Cue, TrackSettingsEntry } from './cue';

export interface BuildCueInput {
  id: string;
  libId: string;
  name: string;
  /** The library item's length in seconds; null while not yet known. */
  duration: number | null | undefined;
  /** The trims kept under the track's name, or null. */
  savedSettings: Partial<TrackSettingsEntry> | null | undefined;
}

/** Builds the cues that tracks become. */
export class CuePolicy {
  buildCue({ id, libId, name, duration, savedSettings }: BuildCueInput): Cue {
    const saved = savedSettings ?? null;
    // A track last trimmed to play to its end starts its next cue at the known length,
    // so the trim slider shows a real end point.
    let end: number | null = null;
    if (saved?.end != null) end = saved.end;
    else if (duration != null) end = duration;
    return {
      id,
      libId,
      name,
      loop: saved?.loop ?? false,
      start: saved?.start ?? 0,
      end,
    };
  }
}
