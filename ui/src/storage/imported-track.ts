import type { DeferredFile } from './file-bytes';

/** An audio file taken into the library, before the controller makes a library item of it. */
export interface ImportedTrack {
  /** The library key: "lib_", the full file name, "_", the size in bytes. */
  key: string;
  /** The file name without its audio extension. */
  name: string;
  size: number;
  /** The file itself; its name is the full file name. */
  blob: File | DeferredFile;
}
