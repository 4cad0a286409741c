import { invoke, readWholeFile, writeWholeFile } from './bridge';

/** One entry of a directory listing; links are reported as links, not followed. */
export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

/**
 * The shell's file-system facility. Whole files travel as raw bytes between the disk and
 * the page's memory; whole-file writes replace the old content atomically. Every call may reject
 * with the shell's error text, a refusal of the grants included ("forbidden: …").
 */
export const shellFs = Object.freeze({
  exists(path: string): Promise<boolean> {
    return invoke<boolean>('fs:exists', { path });
  },

  async mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
    await invoke('fs:mkdir', { path, recursive: options.recursive ?? false });
  },

  readFile(path: string): Promise<Uint8Array> {
    return readWholeFile(path);
  },

  async writeFile(path: string, bytes: Uint8Array | ArrayBuffer | Blob): Promise<void> {
    const view =
      bytes instanceof Uint8Array
        ? bytes
        : new Uint8Array(bytes instanceof Blob ? await bytes.arrayBuffer() : bytes);
    await writeWholeFile(path, view);
  },

  readTextFile(path: string): Promise<string> {
    return invoke<string>('fs:read_text_file', { path });
  },

  /** Replaces the file's text, or with `append` adds to it; the file is created when missing. */
  async writeTextFile(path: string, text: string, options: { append?: boolean } = {}): Promise<void> {
    await invoke('fs:write_text_file', { path, text, append: options.append ?? false });
  },

  readDir(path: string): Promise<DirEntry[]> {
    return invoke<DirEntry[]>('fs:read_dir', { path });
  },

  /** A file's size in bytes (a folder's is the sum of the files below it). */
  size(path: string): Promise<number> {
    return invoke<number>('fs:size', { path });
  },
});
