import type { AudioCacheFileSystem } from './audio-cache-file-system';

export interface FileDialogFilter {
  name: string;
  /** Without the dot. */
  extensions: string[];
}

/**
 * What the desktop project store asks of the shell: its file-system, path, dialog,
 * opener and event facilities and the program's command for the handed-over file.
 * Every call may reject, a refusal of the grants included.
 */
export interface DesktopPlatform extends AudioCacheFileSystem {
  basename(path: string): Promise<string>;
  /** The folder of the program's resources. */
  resourceDir(): Promise<string>;
  openUrl(url: string): Promise<void>;
  openPath(path: string): Promise<void>;
  revealItemInDir(path: string): Promise<void>;
  /** The chosen path, or null when cancelled. */
  saveDialog(options: { defaultPath: string; filters: FileDialogFilter[] }): Promise<unknown>;
  /** One path, a list of paths, or null when cancelled. */
  openDialog(options: { multiple: boolean; directory: boolean; filters: FileDialogFilter[] }): Promise<unknown>;
  /** The project file handed over at launch or by a later launch, once; then null. */
  takePendingOpenFile(): Promise<unknown>;
  /** Resolves with the release of the listener once the shell has set it up. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => unknown>;
}
