import type { DesktopPlatform, FileDialogFilter } from '../storage/desktop-platform';
import type { CacheDirEntry } from '../storage/audio-cache-file-system';
import { invoke } from './bridge';
import { ShellAppDataFileSystem } from './shell-app-data-file-system';
import { shellDialog } from './shell-dialog';
import { shellEvents } from './shell-events';
import { shellFs } from './shell-fs';
import { shellOpener } from './shell-opener';
import { shellPath } from './shell-path';

/** The desktop project store's and the audio cache's platform: the shell's facilities. */
export class ShellDesktopPlatform extends ShellAppDataFileSystem implements DesktopPlatform {
  readDir(path: string): Promise<CacheDirEntry[]> {
    return shellFs.readDir(path);
  }

  readFile(path: string): Promise<Uint8Array> {
    return shellFs.readFile(path);
  }

  writeFile(path: string, bytes: Uint8Array): Promise<void> {
    return shellFs.writeFile(path, bytes);
  }

  size(path: string): Promise<number> {
    return shellFs.size(path);
  }

  basename(path: string): Promise<string> {
    return shellPath.basename(path);
  }

  resourceDir(): Promise<string> {
    return shellPath.resolveDirectory('resource');
  }

  openUrl(url: string): Promise<void> {
    return shellOpener.openUrl(url);
  }

  openPath(path: string): Promise<void> {
    return shellOpener.openPath(path);
  }

  revealItemInDir(path: string): Promise<void> {
    return shellOpener.revealItemInDir(path);
  }

  saveDialog(options: { defaultPath: string; filters: FileDialogFilter[] }): Promise<unknown> {
    return shellDialog.save(options);
  }

  openDialog(options: { multiple: boolean; directory: boolean; filters: FileDialogFilter[] }): Promise<unknown> {
    return shellDialog.open(options);
  }

  takePendingOpenFile(): Promise<unknown> {
    return invoke('take_pending_open_file');
  }

  listen(event: string, handler: (payload: unknown) => void): Promise<() => unknown> {
    return shellEvents.listen(event, handler);
  }
}
