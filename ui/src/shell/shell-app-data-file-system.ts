import type { AppDataFileSystem } from '../storage/app-data-file-system';
import { shellFs } from './shell-fs';
import { shellPath } from './shell-path';

/** The log's, the cache's and the recent list's file system on the desktop: the shell's facilities. */
export class ShellAppDataFileSystem implements AppDataFileSystem {
  appDataDir(): Promise<string> {
    return shellPath.resolveDirectory('appData');
  }

  join(...segments: string[]): Promise<string> {
    return shellPath.join(...segments);
  }

  mkdir(path: string, options: { recursive: boolean }): Promise<void> {
    return shellFs.mkdir(path, options);
  }

  exists(path: string): Promise<boolean> {
    return shellFs.exists(path);
  }

  readTextFile(path: string): Promise<string> {
    return shellFs.readTextFile(path);
  }

  writeTextFile(path: string, text: string, options?: { append?: boolean }): Promise<void> {
    return shellFs.writeTextFile(path, text, options);
  }
}
