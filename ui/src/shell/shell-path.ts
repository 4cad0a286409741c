import { invoke } from './bridge';

/** The per-user and program directories the path facility resolves. */
export type BaseDirectory = 'appData' | 'appLocalData' | 'appConfig' | 'appCache' | 'appLog' | 'home' | 'resource';

/** The shell's path facility. Every call may reject with the shell's error text. */
export const shellPath = Object.freeze({
  resolveDirectory(directory: BaseDirectory): Promise<string> {
    return invoke<string>('path:resolve_directory', { directory });
  },

  /** Joins the parts and removes "." and ".." by name; nothing is resolved on disk. */
  join(...paths: string[]): Promise<string> {
    return invoke<string>('path:join', { paths });
  },

  /** The last element of the path, extension kept. */
  basename(path: string): Promise<string> {
    return invoke<string>('path:basename', { path });
  },
});
