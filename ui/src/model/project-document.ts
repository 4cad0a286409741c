import type { Cue, TrackSettings } from './cue';

/** A track whose audio sits in the audio cache under its SHA-256 (saved projects). */
export interface CachedTrackReference {
  /** The imported file's full name, or the item's name plus ".bin" when it had none. */
  originalFileName: string;
  /** SHA-256 of the audio bytes, 64 lower-case hexadecimal digits. */
  hash: string;
}

/** A track whose audio is an entry of the archive itself (complete exports). */
export interface EmbeddedTrackReference {
  originalFileName: string;
  /** The archive entry holding the bytes, as `trackFileName` names it. */
  fileName: string;
}

/**
 * A track of a saved project whose audio the cache could not take: named only, so a reopen
 * reports it missing by its name instead of losing it.
 */
export interface NamedTrackReference {
  originalFileName: string;
}

/** What a saved project's `tracks` hold. */
export type SavedTrackReference = CachedTrackReference | NamedTrackReference;

export type TrackReference = CachedTrackReference | EmbeddedTrackReference | NamedTrackReference;

/** "project.json": members in the order they are written. */
export interface ProjectDocument {
  app: string;
  formatVersion: number;
  name: string;
  color: string;
  /** ISO 8601 in UTC with milliseconds. */
  savedAt: string;
  timeline: Cue[];
  tracks: TrackReference[];
  trackSettings: TrackSettings;
}
