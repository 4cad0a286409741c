import type { AppDataFileSystem } from './app-data-file-system';

/**
 * The application data directory, or the directory below it named by `segments`,
 * made with every missing parent on each call (cheap, and it survives someone
 * deleting the folder while the program runs).
 */
export async function ensureAppDataDir(fs: AppDataFileSystem, ...segments: string[]): Promise<string> {
  const base = await fs.appDataDir();
  const directory = segments.length === 0 ? base : await fs.join(base, ...segments);
  await fs.mkdir(directory, { recursive: true });
  return directory;
}
