// Test support: the desktop platform over a real folder on disk, answering as the shell's
// facilities do (listings with each entry's kind, whole-file writes, sizes), with the
// desktop's own parts (dialogs, opener, events, the handed-over file) scripted.
import { readdir, readFile, stat, writeFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { DiskAppDataFileSystem } from './disk-app-data-file-system';
import type { CacheDirEntry } from '../audio-cache-file-system';
import type { DesktopPlatform, FileDialogFilter } from '../desktop-platform';

export class DiskDesktopPlatform extends DiskAppDataFileSystem implements DesktopPlatform {
  resources = '';
  opened: string[] = [];
  revealed: string[] = [];
  dialogs: { kind: 'save' | 'open'; options: unknown }[] = [];
  dialogAnswer: unknown = null;
  pending: unknown[] = [];
  listeners = new Map<string, Set<(payload: unknown) => void>>();
  released: string[] = [];
  /** Set to make a call fail the way a refusal of the shell does. */
  failures: Partial<Record<keyof DesktopPlatform, unknown>> = {};

  private check(name: keyof DesktopPlatform): void {
    if (name in this.failures) throw this.failures[name];
  }

  override async exists(path: string): Promise<boolean> {
    this.check('exists');
    return super.exists(path);
  }

  override async readTextFile(path: string): Promise<string> {
    this.check('readTextFile');
    return super.readTextFile(path);
  }

  override async writeTextFile(path: string, text: string, options?: { append?: boolean }): Promise<void> {
    this.check('writeTextFile');
    return super.writeTextFile(path, text, options);
  }

  async readDir(path: string): Promise<CacheDirEntry[]> {
    this.check('readDir');
    const entries = await readdir(path, { withFileTypes: true });
    return entries.map((entry) => ({ name: entry.name, isFile: entry.isFile() }));
  }

  async readFile(path: string): Promise<Uint8Array> {
    this.check('readFile');
    // One array of the file's bytes, as the shell gives it: a view, not a second copy.
    const bytes = await readFile(path);
    return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  async writeFile(path: string, bytes: Uint8Array): Promise<void> {
    this.check('writeFile');
    await writeFile(path, bytes);
  }

  async size(path: string): Promise<number> {
    this.check('size');
    return (await stat(path)).size;
  }

  async basename(path: string): Promise<string> {
    return basename(path);
  }

  async resourceDir(): Promise<string> {
    return this.resources;
  }

  async openUrl(url: string): Promise<void> {
    this.check('openUrl');
    this.opened.push(url);
  }

  async openPath(path: string): Promise<void> {
    this.check('openPath');
    this.opened.push(path);
  }

  async revealItemInDir(path: string): Promise<void> {
    this.check('revealItemInDir');
    this.revealed.push(path);
  }

  async saveDialog(options: { defaultPath: string; filters: FileDialogFilter[] }): Promise<unknown> {
    this.check('saveDialog');
    this.dialogs.push({ kind: 'save', options });
    return this.dialogAnswer;
  }

  async openDialog(options: { multiple: boolean; directory: boolean; filters: FileDialogFilter[] }): Promise<unknown> {
    this.check('openDialog');
    this.dialogs.push({ kind: 'open', options });
    return this.dialogAnswer;
  }

  async takePendingOpenFile(): Promise<unknown> {
    this.check('takePendingOpenFile');
    return this.pending.length > 0 ? this.pending.shift() : null;
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<() => unknown> {
    this.check('listen');
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => {
      set.delete(handler);
      this.released.push(event);
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  folder(...segments: string[]): string {
    return join(this.root, ...segments);
  }
}
