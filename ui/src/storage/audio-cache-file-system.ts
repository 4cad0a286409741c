import type { AppDataFileSystem } from './app-data-file-system';

/** One entry of a folder listing, as the cache needs it. */
export interface CacheDirEntry {
  name: string;
  /** A plain file; folders and links are not. */
  isFile: boolean;
}

/** The path and file-system calls the audio cache makes; every call may reject. */
export interface AudioCacheFileSystem extends AppDataFileSystem {
  /** The entries in the order the file system gives them. */
  readDir(path: string): Promise<CacheDirEntry[]>;
  readFile(path: string): Promise<Uint8Array>;
  /** Writes the whole file, created when missing, replaced when present. */
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  size(path: string): Promise<number>;
}
