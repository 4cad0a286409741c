import { describeError } from '../i18n/describe-error';
import { translate } from '../i18n/translate';
import { AppErrors } from '../model/app-errors';
import type { Capabilities } from '../model/capabilities';
import type { ConcurrencyLimiter } from './concurrency-limiter';
import type { ProjectFlowDeps } from './project-flow-deps';
import type { LoadedProject, ProjectLoader } from './project-loader';
import { promptSave } from './prompt-save';
import type { RecentProject } from './services';
import { afterPaint } from './after-paint';

const DEMO_EXAMPLE_PATH = 'example-project.ove';
const COMPLETE_EXPORT = /\.ove$/i;

export interface ProjectOpeningDeps extends ProjectFlowDeps {
  loader: ProjectLoader;
  /** One project flow at a time: a hand-over that arrives during an open waits for it. */
  flows: ConcurrencyLimiter;
  /** False, and the refusal is shown, where the run-time kind does not offer the feature. */
  allowed: (flag: keyof Capabilities) => boolean;
  showLoadingIndicator: (label: string) => Promise<void>;
}

/** Every way a project comes in: a saved file, a recent entry, a complete export, a picked file, the demo's example. */
export class ProjectOpening {
  /** The recent entry being opened, until the work screen shows; other clicks meanwhile do nothing. */
  openingRecentPath = $state<string | null>(null);
  demoExampleFailed = $state(false);

  readonly #deps: ProjectOpeningDeps;

  constructor(deps: ProjectOpeningDeps) {
    this.#deps = deps;
  }

  async openFilePath(path: string): Promise<void> {
    if (!this.#deps.desktop) return;
    await this.#deps.flows.run(() =>
      COMPLETE_EXPORT.test(path) ? this.#importCompleteExportNow(path) : this.#openSavedNow(path, null),
    );
  }

  async openRecent(entry: RecentProject): Promise<void> {
    if (!this.#deps.desktop || this.openingRecentPath !== null) return;
    this.openingRecentPath = entry.path;
    try {
      await this.#deps.flows.run(() => this.#openSavedNow(entry.path, entry));
    } finally {
      this.openingRecentPath = null;
    }
  }

  async openFromDialog(): Promise<void> {
    const store = this.#deps.desktop;
    if (!store) return;
    let path: string | null;
    try {
      path = await store.promptOpenLocation();
    } catch {
      // The store has logged it; the flow ends without an alert.
      return;
    }
    if (path) await this.openFilePath(path);
  }

  /** Opens a saved project; `recent` is the start screen's entry it was opened from, if any. */
  async #openSavedNow(path: string, recent: RecentProject | null): Promise<void> {
    const { state, autosave, loader, logger, desktop: store } = this.#deps;
    if (!store) return;
    // Its pending changes are written first: nothing asks before the project is replaced.
    await autosave.flushPending();
    let failure: { error: unknown } | null = null;
    try {
      // Read while the indicator is painted: a saved project is a small document, and its
      // tracks' reads leave the page free between answers, whereas at launch that paint is
      // the page's first and waiting for it put the whole read off by as long.
      const [, loaded] = await Promise.all([
        this.#deps.showLoadingIndicator(translate('progress.openingFile')),
        store.readProjectFile(path).then((file) => loader.read(file)),
      ]);
      await autosave.beginSwitch();
      await loader.apply(loaded.result, loaded.missingReferences);
      autosave.path = path;
      state.showRecentProjects = false;
      const lastOpenedAt = new Date().toISOString();
      // From the start screen the entry keeps its name and colour; otherwise they are the project's own.
      await store.touchRecent(
        recent
          ? { ...recent, lastOpenedAt }
          : { path, name: loaded.result.name, color: loaded.result.color, lastOpenedAt },
      );
    } catch (error) {
      failure = { error };
    } finally {
      autosave.endSwitch();
    }
    if (failure) {
      state.busyProgress = null;
      logger.error(recent ? 'Falha ao abrir projeto recente' : 'Falha ao abrir o projeto', {
        path,
        error: AppErrors.describe(failure.error),
      });
      await this.#deps.dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(failure.error) }));
    }
  }

  async importCompleteExport(path: string): Promise<void> {
    if (!this.#deps.desktop) return;
    await this.#deps.flows.run(() => this.#importCompleteExportNow(path));
  }

  async #importCompleteExportNow(path: string): Promise<void> {
    const { state, autosave, loader, dialogs, desktop: store } = this.#deps;
    if (!store) return;
    const confirmed = await dialogs.confirm(
      translate('modal.importCompleteExportConfirm'),
      translate('modal.importCompleteExportConfirmLabel'),
      translate('modal.cancel'),
    );
    if (!confirmed) return;
    await autosave.flushPending();
    await this.#deps.showLoadingIndicator(translate('progress.openingFile'));

    let loaded: LoadedProject;
    try {
      loaded = await loader.read(await store.readProjectFile(path));
    } catch (error) {
      await this.#reportImportFailure(path, error);
      return;
    }
    state.busyProgress = null;

    // Cancelled: nothing is applied and the open project stays as it was.
    const chosen = await promptSave(store, this.#deps.projects, loaded.result.name, 'ovp');
    if (!chosen) return;

    let failure: { error: unknown } | null = null;
    await autosave.beginSwitch();
    try {
      await loader.apply(loaded.result, loaded.missingReferences);
      autosave.path = chosen;
      state.showRecentProjects = false;
      autosave.endSwitch();
      // Waits for the imported tracks' cache writes, so the new file refers to each of them.
      await autosave.writeNow();
      await store.touchRecent({
        path: chosen,
        name: loaded.result.name,
        color: loaded.result.color,
        lastOpenedAt: new Date().toISOString(),
      });
    } catch (error) {
      failure = { error };
    } finally {
      autosave.endSwitch();
    }
    if (failure) await this.#reportImportFailure(path, failure.error);
  }

  async #reportImportFailure(path: string, error: unknown): Promise<void> {
    this.#deps.state.busyProgress = null;
    this.#deps.logger.error('Falha ao importar exportação completa', { path, error: AppErrors.describe(error) });
    await this.#deps.dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(error) }));
  }

  /** A project file picked in the browser kinds' file dialog. */
  async openProjectFile(file: File): Promise<void> {
    if (this.#deps.state.restartLocked) return;
    if (!this.#deps.allowed('openExternalProject')) return;
    await this.#deps.flows.run(() => this.#openProjectFileNow(file));
  }

  async #openProjectFileNow(file: File): Promise<void> {
    const { state, dialogs, loader } = this.#deps;
    if (state.timeline.length > 0 || state.library.length > 0) {
      const confirmed = await dialogs.confirm(
        translate('modal.openProjectConfirm'),
        translate('modal.openProjectConfirmLabel'),
        translate('modal.cancel'),
      );
      if (!confirmed) return;
    }
    await this.#deps.showLoadingIndicator(translate('progress.openingFile'));
    try {
      const result = await this.#deps.projectFileStore.importProject(file, loader.importOptions());
      await loader.apply(result);
    } catch (error) {
      state.busyProgress = null;
      this.#deps.logger.error('Falha ao abrir o projeto', { fileName: file.name, error: AppErrors.describe(error) });
      await dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(error) }));
    }
  }

  /** The web demo's example show, fetched beside the page. */
  async loadDemoExample(): Promise<void> {
    const { state, loader } = this.#deps;
    await this.#deps.flows.run(async () => {
      this.demoExampleFailed = false;
      try {
        const fetched = fetch(new URL(DEMO_EXAMPLE_PATH, document.baseURI));
        // The first decode would make the audio context, which holds the page a few hundred
        // milliseconds, and the example's rows with it: made while the example comes instead.
        afterPaint(() => state.engine.ensureContext());
        const response = await fetched;
        if (!response.ok) throw new Error(`HTTP ${response.status} ao buscar ${DEMO_EXAMPLE_PATH}`);
        const file = new File([await response.blob()], DEMO_EXAMPLE_PATH, { type: 'application/zip' });
        const result = await this.#deps.projectFileStore.importProject(file, loader.importOptions());
        await loader.apply(result);
      } catch (error) {
        state.busyProgress = null;
        this.demoExampleFailed = true;
        this.#deps.logger.error('Falha ao carregar o projeto de demonstração', { error: AppErrors.describe(error) });
      }
    });
  }
}
