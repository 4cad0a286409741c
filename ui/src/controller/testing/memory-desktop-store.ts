import { sha256Hex } from '../../storage/sha256-hex';
import type { AudioCacheInfo, CachedAudio, DesktopProjectStore, ExampleAsset, RecentProject } from '../services';
import { offThreadWork } from './off-thread-work';

/** What a dialog answers: a path, a cancel (null), or a failure of the dialog itself. */
export type DialogAnswer = string | null | { fails: unknown };

/** One write to the audio cache, as the pipeline asked for it. */
export interface CacheWrite {
  bytes: number;
  extension: string;
  displayName: string;
}

function baseName(path: string): string {
  return path.split('/').pop() ?? path;
}

/**
 * The desktop project store over memory instead of the shell: project files in a map, an
 * audio cache keyed by SHA-256 and extension, the recent list, dialogs that answer from a
 * queue, and failures the test can switch on. Every call is recorded.
 */
export class MemoryDesktopStore implements DesktopProjectStore {
  readonly files = new Map<string, Uint8Array>();
  readonly cache = new Map<string, Uint8Array>();
  readonly writes: { path: string; bytes: Uint8Array }[] = [];
  readonly cacheWrites: CacheWrite[] = [];
  readonly calls: string[] = [];
  recent: RecentProject[] = [];
  saveAnswers: DialogAnswer[] = [];
  openAnswers: DialogAnswer[] = [];
  readonly saveDialogs: { defaultPath: string; extension: string }[] = [];
  exampleAssets: ExampleAsset[] | { fails: unknown } = [];
  /** While set, every project-file write fails with it. */
  writeFailure: unknown = null;
  /** While set, every audio-cache write of bytes not cached yet fails with it. */
  cacheFailure: unknown = null;
  /** While set, each read waits for it. */
  readGate: Promise<void> | null = null;
  /** While set, each write waits for it before it lands. */
  writeGate: Promise<void> | null = null;
  /** While set, each update of the recent list waits for it. */
  recentGate: Promise<void> | null = null;
  pendingOpenFile: string | null = null;
  #openFileHandlers: ((path: string) => void)[] = [];
  #lastCacheWrite: Promise<unknown> = Promise.resolve();

  async listRecent(): Promise<RecentProject[]> {
    this.calls.push('listRecent');
    return this.recent.map((entry) => ({ ...entry }));
  }

  async touchRecent(entry: RecentProject): Promise<void> {
    this.calls.push(`touchRecent ${entry.path}`);
    if (this.recentGate) await this.recentGate;
    this.recent = [{ ...entry }, ...this.recent.filter((other) => other.path !== entry.path)].slice(0, 20);
  }

  async removeRecent(path: string): Promise<void> {
    this.calls.push(`removeRecent ${path}`);
    this.recent = this.recent.filter((entry) => entry.path !== path);
  }

  async readProjectFile(path: string): Promise<File> {
    this.calls.push(`readProjectFile ${path}`);
    if (this.readGate) await this.readGate;
    const bytes = this.files.get(path);
    if (!bytes) throw new Error(`ENOENT: ${path}`);
    return new File([bytes as BlobPart], baseName(path), { type: 'application/zip' });
  }

  async writeProjectFile(path: string, bytes: Uint8Array): Promise<void> {
    this.calls.push(`writeProjectFile ${path}`);
    if (this.writeGate) await this.writeGate;
    if (this.writeFailure) throw this.writeFailure;
    this.files.set(path, bytes.slice());
    this.writes.push({ path, bytes: bytes.slice() });
  }

  /** The writes of one project file, in order. */
  writesTo(path: string): { path: string; bytes: Uint8Array }[] {
    return this.writes.filter((write) => write.path === path);
  }

  async cacheAudio(bytes: Uint8Array | ArrayBuffer, extension: string, displayName: string): Promise<CachedAudio> {
    // A copy taken at once: the decode that follows takes the caller's bytes over.
    const copy = (bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)).slice();
    this.cacheWrites.push({ bytes: copy.byteLength, extension, displayName });
    // The hashes run side by side on another thread; the writes land in the order asked, so
    // that the decodes after them start in a known order.
    const hashing = sha256Hex(copy);
    const landed = this.#lastCacheWrite.then(() => hashing);
    this.#lastCacheWrite = landed.catch(() => {});
    const hash = await offThreadWork.track(landed);
    const isNew = !this.cache.has(hash + extension);
    if (isNew && this.cacheFailure) throw this.cacheFailure;
    this.cache.set(hash + extension, copy);
    return { hash, isNew };
  }

  /** Puts audio into the cache as an earlier run would have; answers its hash. */
  async preload(bytes: Uint8Array, extension: string): Promise<string> {
    const hash = await offThreadWork.track(sha256Hex(bytes));
    this.cache.set(hash + extension, bytes.slice());
    return hash;
  }

  async readCachedAudio(hash: string, extension: string): Promise<Uint8Array> {
    const bytes = this.cache.get(hash + extension);
    if (!bytes) throw new Error(`not in the audio cache: ${hash}${extension}`);
    return bytes.slice();
  }

  async openExternalUrl(url: string): Promise<void> {
    this.calls.push(`openExternalUrl ${url}`);
  }

  async pathExists(path: string): Promise<boolean> {
    return this.files.has(path);
  }

  async revealInFileExplorer(path: string): Promise<void> {
    this.calls.push(`revealInFileExplorer ${path}`);
  }

  async getAudioCacheInfo(): Promise<AudioCacheInfo> {
    let totalBytes = 0;
    for (const bytes of this.cache.values()) totalBytes += bytes.byteLength;
    return { path: '/data/audio-cache', totalBytes };
  }

  async openAudioCacheFolder(): Promise<void> {
    this.calls.push('openAudioCacheFolder');
  }

  async readExampleProjectAssets(): Promise<ExampleAsset[]> {
    const assets = this.exampleAssets;
    if ('fails' in assets) throw assets.fails;
    return assets;
  }

  async takePendingOpenFile(): Promise<string | null> {
    this.calls.push('takePendingOpenFile');
    const path = this.pendingOpenFile;
    this.pendingOpenFile = null;
    return path;
  }

  onOpenFile(handler: (path: string) => void): () => void {
    this.calls.push('onOpenFile');
    this.#openFileHandlers.push(handler);
    return () => {
      this.#openFileHandlers = this.#openFileHandlers.filter((entry) => entry !== handler);
    };
  }

  /** The shell hands a file over, as a later launch does. */
  handOver(path: string): void {
    for (const handler of this.#openFileHandlers) handler(path);
  }

  async promptSaveLocation(defaultPath: string, extension: string): Promise<string | null> {
    this.saveDialogs.push({ defaultPath, extension });
    return this.#answer(this.saveAnswers.shift());
  }

  async promptOpenLocation(): Promise<string | null> {
    return this.#answer(this.openAnswers.shift());
  }

  #answer(answer: DialogAnswer | undefined): string | null {
    if (answer && typeof answer === 'object') throw answer.fails;
    return answer ?? null;
  }
}
