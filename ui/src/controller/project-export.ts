import { describeError } from '../i18n/describe-error';
import { translate } from '../i18n/translate';
import { AppErrors } from '../model/app-errors';
import type { ProjectFlowDeps } from './project-flow-deps';
import { promptSave } from './prompt-save';

export interface ProjectExportDeps extends ProjectFlowDeps {
  /** False, and the refusal is shown, where the run-time kind does not offer saving. */
  mayExport: () => boolean;
  /** Hands the browser the bytes as a download of that name. */
  offerDownload: (bytes: Uint8Array, fileName: string) => void;
}

/** The save of the open project and its complete export, with every track's audio inside. */
export class ProjectExport {
  readonly #deps: ProjectExportDeps;

  constructor(deps: ProjectExportDeps) {
    this.#deps = deps;
  }

  async save(): Promise<{ ok: boolean }> {
    const { state, logger, dialogs, projects } = this.#deps;
    if (!this.#deps.mayExport()) return { ok: false };
    // On the desktop the save is the autosave's write, done now; an armed timer stays armed.
    if (this.#deps.desktop) return { ok: await this.#deps.autosave.writeNow() };
    try {
      const bytes = await this.#completeExport();
      this.#deps.offerDownload(bytes, projects.projectDownloadFileName(state.projectName, 'ove'));
      return { ok: true };
    } catch (error) {
      logger.error('Falha ao salvar o projeto', { error: AppErrors.describe(error) });
      await dialogs.alert(translate('modal.saveProjectFailed', { detail: describeError(error) }));
      return { ok: false };
    }
  }

  /** The open project as a complete export, with the whole log. */
  async #completeExport(onProgress?: (done: number, total: number) => void): Promise<Uint8Array> {
    const { state } = this.#deps;
    return this.#deps.projectFileStore.exportProject({
      name: state.projectName,
      color: state.projectColor,
      timeline: state.timeline,
      library: state.library,
      trackSettings: state.trackSettings,
      logText: await this.#deps.logger.readAll(),
      onProgress,
    });
  }

  async completeExport(): Promise<{ ok: boolean }> {
    const { state, logger, dialogs } = this.#deps;
    if (!this.#deps.mayExport()) return { ok: false };
    const store = this.#deps.desktop;
    if (!store) return { ok: false };
    const path = await promptSave(store, this.#deps.projects, state.projectName, 'ove');
    if (!path) return { ok: false };
    const total = state.library.length;
    const showProgress = (done: number, of: number): void => {
      state.busyProgress = { label: translate('progress.exporting', { done, total: of }), done, total: of };
    };
    showProgress(0, total);
    try {
      const bytes = await this.#completeExport(showProgress);
      await store.writeProjectFile(path, bytes);
      logger.info('Exportação completa gerada', { path, tracks: total });
      return { ok: true };
    } catch (error) {
      logger.error('Falha ao gerar exportação completa', { path, error: AppErrors.describe(error) });
      await dialogs.alert(translate('modal.completeExportFailed', { detail: describeError(error) }));
      return { ok: false };
    } finally {
      state.busyProgress = null;
    }
  }
}
