import type { ControllerState } from './controller-state.svelte';
import type { DesktopProjectStore, RecentProject } from './services';

export interface RecentProjectsDeps {
  state: ControllerState;
  /** Absent in the browser kinds, which have no start screen. */
  desktop: DesktopProjectStore | undefined;
  /** The open project's file, if any. */
  openPath: () => string | null;
}

/** The start screen's list of recent projects, with the marks of those whose file has gone. */
export class RecentProjects {
  list = $state.raw<RecentProject[]>([]);
  missing = $state.raw<Set<string>>(new Set());
  #loads = 0;

  readonly #deps: RecentProjectsDeps;

  constructor(deps: RecentProjectsDeps) {
    this.#deps = deps;
  }

  openScreen(): void {
    if (!this.#deps.desktop) return;
    void this.load();
    this.#deps.state.showRecentProjects = true;
  }

  close(): void {
    if (this.#deps.openPath()) this.#deps.state.showRecentProjects = false;
  }

  /** The list shows at once; the marks of missing files follow when every check is back. */
  async load(): Promise<void> {
    const store = this.#deps.desktop;
    if (!store) return;
    const load = ++this.#loads;
    // The file is read unchecked: an entry without a path could neither be shown nor opened,
    // and a path listed twice (a hand-edited file) would leave the start screen blank; the
    // newest of its entries is kept.
    const paths = new Set<string>();
    const list = (await store.listRecent()).filter((entry): entry is RecentProject => {
      const path = typeof entry === 'object' && entry !== null ? (entry as RecentProject).path : undefined;
      if (typeof path !== 'string' || paths.has(path)) return false;
      paths.add(path);
      return true;
    });
    this.list = list;
    const absent = await Promise.all(
      list.map((entry) =>
        store.pathExists(entry.path).then(
          (exists) => (exists ? null : entry.path),
          () => entry.path,
        ),
      ),
    );
    // A later load has shown a newer list; its own marks will follow.
    if (load !== this.#loads) return;
    this.missing = new Set(absent.filter((path): path is string => path !== null));
  }

  async remove(path: string): Promise<void> {
    const store = this.#deps.desktop;
    if (!store) return;
    await store.removeRecent(path);
    await this.load();
  }

  async reveal(path: string): Promise<void> {
    await this.#deps.desktop?.revealInFileExplorer(path);
  }
}
