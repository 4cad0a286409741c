// The desktop services the controller calls whose own modules are still being written.
// Shaped after what the controller needs of them; replaced by the real types once they land.

/** An entry of "recent-projects.json"; further fields of a stored entry travel along untouched. */
export interface RecentProject {
  path: string;
  name: string;
  color: string;
  /** ISO 8601 in universal time with milliseconds. */
  lastOpenedAt: string;
  [field: string]: unknown;
}

/** The audio cache's folder and the summed size of the files directly in it. */
export interface AudioCacheInfo {
  path: string;
  totalBytes: number;
}

/** The audio cache's answer to a write. */
export interface CachedAudio {
  /** SHA-256 of the bytes, 64 lower-case hexadecimal digits. */
  hash: string;
  isNew: boolean;
}

/** One audio file of the example project. */
export interface ExampleAsset {
  name: string;
  bytes: Uint8Array;
}

/** The front end's one door to the desktop. Present only on the desktop. */
export interface DesktopProjectStore {
  listRecent(): Promise<RecentProject[]>;
  touchRecent(entry: RecentProject): Promise<void>;
  removeRecent(path: string): Promise<void>;
  readProjectFile(path: string): Promise<File>;
  writeProjectFile(path: string, bytes: Uint8Array): Promise<void>;
  cacheAudio(bytes: Uint8Array | ArrayBuffer, extension: string, displayName: string): Promise<CachedAudio>;
  readCachedAudio(hash: string, extension: string): Promise<Uint8Array>;
  openExternalUrl(url: string): Promise<void>;
  pathExists(path: string): Promise<boolean>;
  revealInFileExplorer(path: string): Promise<void>;
  getAudioCacheInfo(): Promise<AudioCacheInfo>;
  openAudioCacheFolder(): Promise<void>;
  readExampleProjectAssets(): Promise<ExampleAsset[]>;
  takePendingOpenFile(): Promise<string | null>;
  /** Answers at once with the unsubscribe function. */
  onOpenFile(handler: (path: string) => void): () => void;
  promptSaveLocation(defaultPath: string, extension: string): Promise<string | null>;
  promptOpenLocation(): Promise<string | null>;
}
