// Test support: the shell's path and file-system calls over a real folder on disk, with
// the same answers the facility gives (recursive mkdir, append that creates the file).
import { access, appendFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { AppDataFileSystem } from '../app-data-file-system';

export class DiskAppDataFileSystem implements AppDataFileSystem {
  constructor(readonly root: string) {}

  async appDataDir(): Promise<string> {
    return this.root;
  }

  async join(...segments: string[]): Promise<string> {
    return join(...segments);
  }

  async mkdir(path: string, options: { recursive: boolean }): Promise<void> {
    await mkdir(path, options);
  }

  async exists(path: string): Promise<boolean> {
    return access(path).then(
      () => true,
      () => false,
    );
  }

  async readTextFile(path: string): Promise<string> {
    return readFile(path, 'utf8');
  }

  async writeTextFile(path: string, text: string, options: { append?: boolean } = {}): Promise<void> {
    await (options.append ? appendFile(path, text, 'utf8') : writeFile(path, text, 'utf8'));
  }
}
