import { invoke } from './bridge';

export interface DialogFilter {
  name: string;
  /** Without the dot. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  /** A bare file name, a folder, or a full path. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

/**
 * The system's file and message dialogs. What the operator picks may be read and
 * written for the rest of the run, wherever it lies.
 */
export const shellDialog = Object.freeze({
  /** The chosen path (a list with `multiple`), or null when the operator cancelled. */
  open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
    return invoke<string | string[] | null>('dialog:open', { ...options });
  },

  save(options: SaveDialogOptions = {}): Promise<string | null> {
    return invoke<string | null>('dialog:save', { ...options });
  },

  async message(message: string, options: { title?: string; kind?: 'info' | 'warning' | 'error' } = {}): Promise<void> {
    await invoke('dialog:message', { message, ...options });
  },
});
