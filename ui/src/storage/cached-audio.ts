/** The audio cache's answer to a write. */
export interface CachedAudio {
  /** SHA-256 of the bytes, 64 lower-case hexadecimal digits. */
  hash: string;
  /** True when this call wrote the file. */
  isNew: boolean;
}
