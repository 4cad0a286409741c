import { invoke } from './bridge';

/** The per-user and program directories the path facility resolves. */
export type BaseDirectory = 'appData' | 'appLocalData' | 'appConfig' | 'appCache' | 'appLog' | 'home' | 'resource';

// A run's directories stay where they are: each is asked of the shell once, not by every
// log line, list and cache that starts from it (at launch, one round trip each in a row).
const directories = new Map<BaseDirectory, Promise<string>>();

/** The shell's path facility. Every call may reject with the shell's error text. */
export const shellPath = Object.freeze({
  resolveDirectory(directory: BaseDirectory): Promise<string> {
    const known = directories.get(directory);
    if (known) return known;
    const asked = invoke<string>('path:resolve_directory', { directory });
    directories.set(directory, asked);
    // A failure is asked again next time.
    asked.catch(() => {
      if (directories.get(directory) === asked) directories.delete(directory);
    });
    return asked;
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
