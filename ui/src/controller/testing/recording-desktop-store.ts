import type { AudioCacheInfo, CachedAudio, DesktopProjectStore, ExampleAsset, RecentProject } from '../services';

export interface CacheWrite {
  bytes: number;
  extension: string;
  displayName: string;
}

/**
 * The desktop project store with no shell behind it: an audio cache in memory that answers
 * the SHA-256 of the bytes, a fixed pending file, and a record of every call.
 */
export class RecordingDesktopStore implements DesktopProjectStore {
  readonly cacheWrites: CacheWrite[] = [];
  readonly calls: string[] = [];
  /** When set, every cache write fails with it. */
  cacheFailure: unknown = null;
  pendingOpenFile: string | null = null;
  openFileHandlers: ((path: string) => void)[] = [];
  recent: RecentProject[] = [];
  readonly #cache = new Map<string, Uint8Array>();

  async cacheAudio(bytes: Uint8Array | ArrayBuffer, extension: string, displayName: string): Promise<CachedAudio> {
    // A copy: the decode that follows takes the caller's bytes over.
    const view = new Uint8Array(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    this.cacheWrites.push({ bytes: view.byteLength, extension, displayName });
    if (this.cacheFailure) throw this.cacheFailure;
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', view));
    const hash = Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
    const id = hash + extension;
    const isNew = !this.#cache.has(id);
    this.#cache.set(id, view);
    return { hash, isNew };
  }

  async readCachedAudio(hash: string, extension: string): Promise<Uint8Array> {
    const bytes = this.#cache.get(hash + extension);
    if (!bytes) throw new Error(`audio.cacheMiss ${hash}${extension}`);
    return bytes;
  }

  async takePendingOpenFile(): Promise<string | null> {
    this.calls.push('takePendingOpenFile');
    const path = this.pendingOpenFile;
    this.pendingOpenFile = null;
    return path;
  }

  onOpenFile(handler: (path: string) => void): () => void {
    this.calls.push('onOpenFile');
    this.openFileHandlers.push(handler);
    return () => {
      this.openFileHandlers = this.openFileHandlers.filter((entry) => entry !== handler);
    };
  }

  /** The shell hands a file over, as a second launch does. */
  handOver(path: string): void {
    for (const handler of this.openFileHandlers) handler(path);
  }

  async listRecent(): Promise<RecentProject[]> {
    this.calls.push('listRecent');
    return this.recent;
  }

  async touchRecent(entry: RecentProject): Promise<void> {
    this.calls.push('touchRecent');
    this.recent = [entry, ...this.recent.filter((other) => other.path !== entry.path)].slice(0, 20);
  }

  async removeRecent(path: string): Promise<void> {
    this.recent = this.recent.filter((entry) => entry.path !== path);
  }

  async readProjectFile(path: string): Promise<File> {
    throw new Error(`no file at ${path}`);
  }

  async writeProjectFile(): Promise<void> {}

  async openExternalUrl(): Promise<void> {}

  async pathExists(): Promise<boolean> {
    return true;
  }

  async revealInFileExplorer(): Promise<void> {}

  async getAudioCacheInfo(): Promise<AudioCacheInfo> {
    return { path: '/cache', totalBytes: 0 };
  }

  async openAudioCacheFolder(): Promise<void> {}

  async readExampleProjectAssets(): Promise<ExampleAsset[]> {
    return [];
  }

  async promptSaveLocation(): Promise<string | null> {
    return null;
  }

  async promptOpenLocation(): Promise<string | null> {
    return null;
  }
}
