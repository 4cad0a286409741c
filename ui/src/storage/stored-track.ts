/** One record of the development browser kind's track store in IndexedDB. */
export interface StoredTrack {
  key: string;
  /** The full file name, with its extension. */
  name: string;
  size: number;
  blob: Blob;
  /** Milliseconds since 1970. */
  savedAt: number;
}
