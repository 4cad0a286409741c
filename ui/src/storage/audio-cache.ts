import type { Logger } from '../logging/logger';
import { ensureAppDataDir } from './ensure-app-data-dir';
import { AppError } from '../model/app-error';
import { AppErrors } from '../model/app-errors';
import type { AudioCacheFileSystem, CacheDirEntry } from './audio-cache-file-system';
import type { CachedAudio } from './cached-audio';
import { humanCacheFileName } from './human-cache-file-name';
import { sha256Hex } from './sha256-hex';

const CACHE_DIR = 'audio-cache';
// The hidden name the shell writes a file through when it cannot write an unnamed one.
const SHELL_TEMPORARY = /^\..*\.[A-Za-z0-9]{6}\.orvane-tmp$/s;

function asBytes(bytes: Uint8Array | ArrayBuffer): Uint8Array {
  return bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
}

/** The file of the pair in a listing: the earlier name (the whole hash) first, then the bracketed digits. */
function matchIn(entries: CacheDirEntry[], hash: string, extension: string): CacheDirEntry | undefined {
  const earlier = `${hash}${extension}`;
  const suffix = `[${hash.slice(0, 12)}]${extension}`;
  return (
    entries.find((entry) => entry.isFile && entry.name === earlier) ??
    entries.find((entry) => entry.isFile && entry.name.endsWith(suffix))
  );
}

const noop = (): void => {};

// A name that the shell's join would put after the folder as it is: no separator, no "." or "..".
const PLAIN_NAME = /^(?!\.{1,2}$)[^/\\\0]+$/;
// Joined with the folder once; any plain name then takes its place.
const SAMPLE_NAME = 'x';

/**
 * Every audio file of the library, stored once by the SHA-256 of its bytes in the flat
 * folder "audio-cache" of the application data directory. Nothing is kept in memory:
 * the folder is the cache, and files are only ever added.
 */
export class AudioCache {
  private readonly logger: Logger;
  private readonly fs: AudioCacheFileSystem;
  // The folder's path does not change within a run: a lookup asks the shell for it once.
  private folderPath: Promise<string> | null = null;
  // The folder's latest listing, for finding files by their readable names.
  private listing: Promise<CacheDirEntry[]> | null = null;
  // What the shell puts before a plain name in the folder: asking it to join each track's
  // path took a round trip per track, most of the reading of a show of hundreds.
  private folderPrefix: { dir: string; prefix: Promise<string | null> } | null = null;

  constructor({ logger, fs }: { logger: Logger; fs: AudioCacheFileSystem }) {
    this.logger = logger;
    this.fs = fs;
  }

  async cacheAudio(bytes: Uint8Array | ArrayBuffer, extension: string, displayName: string): Promise<CachedAudio> {
    const data = asBytes(bytes);
    const hash = await sha256Hex(data);
    if ((await this.findCachedPath(hash, extension)) !== null) return { hash, isNew: false };
    const dir = await this.getDirPath();
    await this.fs.writeFile(await this.pathIn(dir, humanCacheFileName(displayName, hash, extension)), data);
    this.logger.info('Áudio adicionado ao cache deduplicado', { hash, ext: extension, bytes: data.byteLength });
    return { hash, isNew: true };
  }

  /** The cached bytes; fails with "audio.cacheMiss" when nothing is cached for the pair. */
  async read(hash: string, extension: string): Promise<Uint8Array> {
    // A show's tracks are read by the names the folder's listing gives, with no look on the
    // disk first: a show of hundreds spent most of its opening on those looks. A file that has
    // gone since the listing, or cannot be read, is looked for afresh.
    const dir = await this.knownDirPath();
    if (this.listing === null) this.startReads(dir);
    const listed = await this.listedPath(dir, hash, extension);
    if (listed !== null) {
      try {
        return await this.fs.readFile(listed);
      } catch {
        // Looked for afresh below; a failure that stays is logged there.
      }
    }
    const path = await this.findCachedPath(hash, extension);
    if (path === null) {
      this.logger.error('Falha ao ler áudio do cache deduplicado', { hash, ext: extension, error: 'cacheMiss' });
      throw new AppError('audio.cacheMiss', { hash, ext: extension });
    }
    try {
      return await this.fs.readFile(path);
    } catch (error) {
      this.logger.error('Falha ao ler áudio do cache deduplicado', {
        hash,
        ext: extension,
        error: AppErrors.describe(error),
      });
      throw error;
    }
  }

  /**
   * Asks for the folder, then its listing and the form of its paths together, ahead of a
   * show's reads: asked one after the other when the first track was, they put off every
   * track of an opening show by as many round trips. The listing is taken afresh.
   */
  prepareReads(): void {
    this.knownDirPath().then((dir) => this.startReads(dir), noop);
  }

  private startReads(dir: string): void {
    this.listFolder(dir).catch(noop);
    void this.prefixOf(dir);
  }

  /**
   * The earlier name (the whole hash) first, then any file whose name ends in the
   * bracketed first 12 digits and the extension, so a file the operator renamed is
   * still found. A listing that fails counts as not cached.
   */
  async findCachedPath(hash: string, extension: string): Promise<string | null> {
    const dir = await this.knownDirPath();
    // A show of hundreds of tracks would list the whole folder once per track: an earlier
    // listing is tried first, and what it names is checked on the disk.
    const listed = await this.listedPath(dir, hash, extension);
    if (listed !== null && (await this.fs.exists(listed))) return listed;
    const earlier = await this.pathIn(dir, `${hash}${extension}`);
    if (listed !== earlier && (await this.fs.exists(earlier))) return earlier;
    let entries;
    try {
      entries = await this.listFolder(dir);
    } catch (error) {
      this.logger.warn('Falha ao escanear o cache de áudio por nome legível', {
        hash,
        ext: extension,
        error: AppErrors.describe(error),
      });
      return null;
    }
    const match = matchIn(entries, hash, extension);
    return match ? this.pathIn(dir, match.name) : null;
  }

  /** Where the folder's latest listing, when there is one, names the pair; not checked on the disk. */
  private async listedPath(dir: string, hash: string, extension: string): Promise<string | null> {
    const entries = this.listing ? await this.listing.catch(() => null) : null;
    const match = entries && matchIn(entries, hash, extension);
    return match ? this.pathIn(dir, match.name) : null;
  }

  /** The path of `name` in the folder `dir`, as the shell's join gives it. */
  private async pathIn(dir: string, name: string): Promise<string> {
    if (!PLAIN_NAME.test(name)) return this.fs.join(dir, name);
    const prefix = await this.prefixOf(dir);
    return prefix !== null ? prefix + name : this.fs.join(dir, name);
  }

  /** What the shell's join puts before a plain name in `dir`, asked once; null where it gives another form. */
  private prefixOf(dir: string): Promise<string | null> {
    if (this.folderPrefix?.dir !== dir) {
      // A join of another form, or one that failed, leaves each path to the shell.
      const prefix = this.fs.join(dir, SAMPLE_NAME).then(
        (joined) => {
          const head = joined.slice(0, -SAMPLE_NAME.length);
          return joined.endsWith(SAMPLE_NAME) && /[/\\]$/.test(head) ? head : null;
        },
        () => null,
      );
      this.folderPrefix = { dir, prefix };
    }
    return this.folderPrefix.prefix;
  }

  private listFolder(dir: string): Promise<CacheDirEntry[]> {
    const listing = this.fs.readDir(dir);
    this.listing = listing;
    listing.catch(() => {
      if (this.listing === listing) this.listing = null;
    });
    return listing;
  }

  async has(hash: string, extension: string): Promise<boolean> {
    return (await this.findCachedPath(hash, extension)) !== null;
  }

  /** The cache folder, made with its parents when missing. */
  getDirPath(): Promise<string> {
    return ensureAppDataDir(this.fs, CACHE_DIR);
  }

  /** The cache folder, made by the first call; a write made later makes it again if it has gone. */
  private knownDirPath(): Promise<string> {
    if (this.folderPath === null) {
      const path = this.getDirPath();
      this.folderPath = path;
      // A failed answer is asked again next time.
      path.catch(() => {
        if (this.folderPath === path) this.folderPath = null;
      });
    }
    return this.folderPath;
  }

  /**
   * The sizes of the plain files directly in the folder, asked one after the other; a write's
   * temporary file is not cached audio.
   */
  async getTotalSize(): Promise<number> {
    const dir = await this.getDirPath();
    let total = 0;
    for (const entry of await this.fs.readDir(dir)) {
      if (entry.isFile && !SHELL_TEMPORARY.test(entry.name)) total += await this.fs.size(await this.pathIn(dir, entry.name));
    }
    return total;
  }
}
