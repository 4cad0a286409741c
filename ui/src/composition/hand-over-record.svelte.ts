import type { DesktopProjectStore } from '../controller/services';

/**
 * What the shell handed the page, as the interim root shows it: the launch file once it
 * was asked for, and every "open-file" path in the order it came. It watches the store the
 * controller uses, so the controller stays the one that asks and opens.
 */
export class HandOverRecord {
  pendingFile = $state<string | null>(null);
  taken = $state(false);
  openedFiles = $state<string[]>([]);

  watch(store: DesktopProjectStore): void {
    const take = store.takePendingOpenFile.bind(store);
    store.takePendingOpenFile = async () => {
      const path = await take();
      this.pendingFile = path;
      this.taken = true;
      return path;
    };
    const subscribe = store.onOpenFile.bind(store);
    store.onOpenFile = (handler) =>
      subscribe((path) => {
        this.openedFiles.push(path);
        handler(path);
      });
  }
}
