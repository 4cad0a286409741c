import { invoke } from './bridge';

/** Hands addresses and files to the system's default programs. */
export const shellOpener = Object.freeze({
  /** Only http, https, mailto and tel addresses are opened. */
  async openUrl(url: string): Promise<void> {
    await invoke('opener:open_url', { url });
  },

  /** Opens a path below the application data directory with its default program. */
  async openPath(path: string): Promise<void> {
    await invoke('opener:open_path', { path });
  },

  /** Shows the file selected in the file manager, or at least opens its folder. */
  async revealItemInDir(path: string): Promise<void> {
    await invoke('opener:reveal_item_in_dir', { path });
  },
});
