import { describeError } from '../i18n/describe-error';
import { translate } from '../i18n/translate';
import { AppErrors } from '../model/app-errors';
import type { Capabilities } from '../model/capabilities';
import { DEFAULT_PROJECT_COLOR } from '../model/project-colors';
import type { CuePatch } from '../model/timeline-editor';
import type { ValidatorFactory } from '../model/validator-factory';
import type { ImportedTrack } from '../storage/imported-track';
import type { TrackImportService } from '../storage/track-import-service';
import type { ConcurrencyLimiter } from './concurrency-limiter';
import type { LibraryItem } from './library-item';
import type { ProjectChanges } from './project-changes';
import type { ProjectFlowDeps } from './project-flow-deps';
import { promptSave } from './prompt-save';

const EXAMPLE_COLOR = '#00796b';
const EXAMPLE_LOOPING_CUES = ['Chuva (loop)', 'Vento (loop)', 'Relógio'];
const EXAMPLE_APPLAUSE_CUE = 'Aplausos';
const EXAMPLE_APPLAUSE_END_SEC = 6;

const noop = (): void => {};

export interface ProjectCreationDeps extends ProjectFlowDeps {
  validators: ValidatorFactory;
  trackImportService: TrackImportService;
  changes: ProjectChanges;
  /** One project flow at a time. */
  flows: ConcurrencyLimiter;
  /** False, and the refusal is shown, where the run-time kind does not offer the feature. */
  allowed: (flag: keyof Capabilities) => boolean;
  clearLibrary: () => Promise<void>;
  registerLibraryItem: (track: ImportedTrack) => void;
  addToTimeline: (item: LibraryItem) => void;
  updateCueSettings: (cueId: string, patch: CuePatch) => void;
}

/** A new project, from the new-project dialog or as the example show, each from an empty state. */
export class ProjectCreation {
  modalOpen = $state(false);
  warning = $state('');
  name = $state('');
  nameError = $state(false);
  color = $state(DEFAULT_PROJECT_COLOR);
  /** True from a Create until its flow has ended: a second Create meanwhile does nothing. */
  creating = $state(false);

  readonly #deps: ProjectCreationDeps;

  constructor(deps: ProjectCreationDeps) {
    this.#deps = deps;
  }

  openModal(): void {
    const { state } = this.#deps;
    if (!this.#deps.allowed('createProject')) return;
    this.warning = state.timeline.length > 0 || state.library.length > 0 ? translate('newProject.warning') : '';
    this.name = '';
    this.nameError = false;
    this.color = DEFAULT_PROJECT_COLOR;
    this.modalOpen = true;
  }

  closeModal(): void {
    this.modalOpen = false;
  }

  #validateName(): boolean {
    const valid = this.#deps.validators.projectName().validate(this.name).valid;
    this.nameError = !valid;
    return valid;
  }

  async confirm(): Promise<void> {
    if (this.creating) return;
    if (!this.#deps.allowed('createProject')) return;
    if (!this.#validateName()) return;
    this.creating = true;
    try {
      await this.#deps.flows.run(() => this.#createNow());
    } finally {
      this.creating = false;
    }
  }

  async #createNow(): Promise<void> {
    const { state, autosave, desktop: store } = this.#deps;
    if (store) await autosave.flushPending();
    const name = this.name.trim();
    const color = this.color;
    let path: string | null = null;
    if (store) {
      // Cancelled: the dialog stays open with what the operator typed.
      path = await promptSave(store, this.#deps.projects, name, 'ovp');
      if (!path) return;
    }
    await autosave.beginSwitch();
    try {
      await this.#reset(name, color);
      if (store && path) {
        autosave.path = path;
        state.showRecentProjects = false;
        store.touchRecent({ path, name, color, lastOpenedAt: new Date().toISOString() }).catch(noop);
      }
    } finally {
      autosave.endSwitch();
    }
    // The file itself is first written by the autosave, 500 ms from now.
    this.#markCreated();
    this.modalOpen = false;
    this.#deps.logger.info('Novo projeto criado', store ? { name, path } : { name });
  }

  async materializeExample(): Promise<void> {
    const { state, autosave, logger, desktop: store } = this.#deps;
    if (!store) return;
    await this.#deps.flows.run(async () => {
      await autosave.flushPending();
      const name = translate('example.projectName');
      const path = await promptSave(store, this.#deps.projects, name, 'ovp');
      if (!path) return;
      await autosave.beginSwitch();
      try {
        await this.#reset(name, EXAMPLE_COLOR);
        autosave.path = path;
        state.showRecentProjects = false;
        store.touchRecent({ path, name, color: EXAMPLE_COLOR, lastOpenedAt: new Date().toISOString() }).catch(noop);
      } finally {
        autosave.endSwitch();
      }

      try {
        for (const asset of await store.readExampleProjectAssets()) {
          const file = new File([asset.bytes as BlobPart], asset.name, { type: 'audio/mpeg' });
          const track = await this.#deps.trackImportService.persist(file);
          this.#deps.registerLibraryItem(track);
          const item = state.libraryItemByKey(track.key);
          if (item) this.#deps.addToTimeline(item);
        }
      } catch (error) {
        // The empty project stays open and is written, so its recent entry is not left pointing at nothing.
        logger.error('Falha ao ler os áudios do projeto de exemplo', { path, error: AppErrors.describe(error) });
        void this.#deps.dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(error) }));
      }
      for (const cueName of EXAMPLE_LOOPING_CUES) this.#updateCueNamed(cueName, { loop: true });
      this.#updateCueNamed(EXAMPLE_APPLAUSE_CUE, { start: 0, end: EXAMPLE_APPLAUSE_END_SEC });

      this.#markCreated();
      logger.info('Projeto de exemplo criado', { name, path });
    });
  }

  /** The reset that every new project starts from. */
  async #reset(name: string, color: string): Promise<void> {
    const { state } = this.#deps;
    state.engine.stop();
    state.timeline = [];
    state.currentCueIndex = -1;
    state.trackSettings = {};
    await this.#deps.clearLibrary();
    state.projectName = name;
    state.projectColor = color;
    this.#deps.autosave.keptTrackReferences = [];
  }

  #markCreated(): void {
    void this.#deps.changes.persistMeta();
    this.#deps.changes.persist();
    this.#deps.state.copyStatus();
  }

  #updateCueNamed(name: string, patch: CuePatch): void {
    const cue = this.#deps.state.timeline.find((entry) => entry.name === name);
    if (cue) this.#deps.updateCueSettings(cue.id, patch);
  }
}
