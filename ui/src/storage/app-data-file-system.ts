/**
 * The shell's path and file-system calls that files below the application data
 * directory need (the log, the audio cache, the recent-projects list). Every call
 * may reject; what a rejection means is up to the caller.
 */
export interface AppDataFileSystem {
  /** The per-user application data directory. */
  appDataDir(): Promise<string>;
  join(...segments: string[]): Promise<string>;
  /** With `recursive`, makes every missing parent and takes an existing directory as success. */
  mkdir(path: string, options: { recursive: boolean }): Promise<void>;
  exists(path: string): Promise<boolean>;
  readTextFile(path: string): Promise<string>;
  /** Replaces the file's text, or with `append` adds to it, creating the file when missing. */
  writeTextFile(path: string, text: string, options?: { append?: boolean }): Promise<void>;
}
