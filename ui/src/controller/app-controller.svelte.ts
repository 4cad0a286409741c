import type { AudioEngine } from '../audio/audio-engine';
import { describeError } from '../i18n/describe-error';
import { translate } from '../i18n/translate';
import { AppErrors } from '../model/app-errors';
import { DEFAULT_PROJECT_COLOR } from '../model/project-colors';
import type { SavedTrackReference } from '../model/project-document';
import type { Cue } from '../model/cue';
import type { CuePatch } from '../model/timeline-editor';
import type { TransportAction } from '../model/transport-action';
import type { TransportState } from '../model/transport-state';
import type { ImportResult } from '../storage/import-result';
import type { ImportedTrack } from '../storage/imported-track';
import type { ImportOptions, ProjectFile } from '../storage/project-file-store';
import { ZipArchive } from '../storage/zip-archive';
import type { AudioOutputDevice } from './audio-output-device';
import { ConcurrencyLimiter } from './concurrency-limiter';
import { ControllerCore } from './controller-core.svelte';
import { inCueOrder } from './cue-order';
import { errorText } from './error-text';
import { LibraryReplacedError } from './library-replaced-error';
import type { LibraryItem } from './library-item';
import type { RestartPreparation } from './restart-preparation';
import type { OutputMediaDevices } from './output-device-platform';
import type { DesktopProjectStore, RecentProject } from './services';

const AUTOSAVE_DELAY_MS = 500;
// The shell lets the window go 3 s after the close at the latest: a write still waiting for
// decodes by then writes what it has, with time left to land.
const CLOSE_DECODE_WAIT_MS = 2000;
const DOWNLOAD_URL_LIFETIME_MS = 1000;
const MISSING_NAMES_SHOWN = 5;
const EXAMPLE_COLOR = '#00796b';
const EXAMPLE_LOOPING_CUES = ['Chuva (loop)', 'Vento (loop)', 'Relógio'];
const EXAMPLE_APPLAUSE_CUE = 'Aplausos';
const EXAMPLE_APPLAUSE_END_SEC = 6;
const DEMO_EXAMPLE_PATH = 'example-project.ove';
const COMPLETE_EXPORT = /\.ove$/i;
// The open's progress strip is painted about once a frame, not once a track.
const OPEN_PROGRESS_FRAME_MS = 16;

const noop = (): void => {};

export type { OutputMediaDevices };

/** A project read from a file, with the cache references of the tracks that were not found. */
interface LoadedProject {
  result: ImportResult;
  missingReferences: SavedTrackReference[];
}

function referenceKey(reference: SavedTrackReference): string {
  return `${'hash' in reference ? reference.hash : ''}\u0000${reference.originalFileName}`;
}

/**
 * The one object the screens read and call: the core's state and editing, plus the
 * transport and its keys, every project flow with the desktop autosave, the output devices
 * and the guard an update's restart must pass.
 */
export class AppController extends ControllerCore {
  /**
   * The references of tracks that were missing when the project was opened. They are written
   * after the library's own, so a show opened without its audio cache keeps pointing at that
   * audio until a track of the same file name and hash takes their place.
   */
  _keptTrackReferences: SavedTrackReference[] = [];
  /** True while a project flow replaces the state; an autosave then waits for it to end. */
  _switching = false;
  _autosaveDeferred = false;
  /** Settles when the project being switched in is whole again. */
  _switchSettled: Promise<void> = Promise.resolve();
  _settleSwitch: () => void = noop;
  /** Raised whenever the project is replaced, so a write that waited can tell. */
  _projectEpoch = 0;
  /** Writes of the project file land in the order they were started. */
  _lastWrite: Promise<unknown> = Promise.resolve();
  /** Every autosave under way, from its wait for decodes to its write. */
  readonly _autosavesUnderway = new Set<Promise<boolean>>();
  /** Settles once the close no longer lets a write wait for decodes. */
  _endDecodeWait: () => void = noop;
  _decodeWaitLimit = new Promise<void>((resolve) => (this._endDecodeWait = resolve));
  /** One project flow at a time: a hand-over that arrives during an open waits for it. */
  readonly _projectFlows = new ConcurrencyLimiter(1);
  _recentLoads = 0;
  /** The name each output device was last listed under, for a chosen one that has gone. */
  readonly _outputDeviceLabels = new Map<string, string>();
  /** True from a Create until its flow has ended: a second Create meanwhile does nothing. */
  creatingProject = $state(false);
  /** The recent entry being opened, until the work screen shows; other clicks meanwhile do nothing. */
  openingRecentPath = $state<string | null>(null);
  /** A Space press through the show's keys, which the screen sets; else the rehearsal calls `onSpace`. */
  goRehearsalPress: (() => void) | null = null;

  // ---- transport ----------------------------------------------------------------------

  /** Starts the cue at `index`; with the audio decoded, `play` runs before this returns. */
  override async playCueAt(index: number): Promise<void> {
    if (this.restartLocked) return;
    this.preview.stop();
    if (index < 0 || index >= this.timeline.length) {
      this.engine.stop();
      this.currentCueIndex = -1;
      this._copyStatus();
      return;
    }
    const cue = this.timeline[index];
    this.engine.ensureContext();
    this.engine.stop();
    this.currentCueIndex = index;
    const token = ++this._playToken;
    const item = this._libraryItemOf(cue);
    this._copyStatus();
    // Missing audio: the cue is current and silent.
    if (!item) return;

    let buffer = item.buffer;
    if (!buffer) {
      // The operator is waiting: this decode goes before the show's others still queued,
      // and the next cue's right after it.
      this._hurryDecodeOfCue(index + 1);
      item.hurryDecode?.();
      try {
        buffer = await item.decodePromise;
      } catch (error) {
        // Its show was replaced meanwhile: the start is dropped with it.
        if (error instanceof LibraryReplacedError) return;
        this.logger.error('Falha ao decodificar cue ao tocar', { cue: cue.name, error: errorText(error) });
        return;
      }
    }
    // The last press wins: a later start, or another show, took over while this one waited
    // for its decode; a cue removed meanwhile is not heard either.
    if (token !== this._playToken || !this.timeline.some((entry) => entry.id === cue.id)) return;
    this.engine.play(cue, buffer);
    this._copyStatus();
    // The next GO most likely starts the following cue.
    this._hurryDecodeOfCue(index + 1);
  }

  /** Moves the decode of the cue at `index` ahead of the show's others, when it still waits for its turn. */
  _hurryDecodeOfCue(index: number): void {
    this._libraryItemOf(this.timeline[index])?.hurryDecode?.();
  }

  /**
   * Presses GO once on a silent engine of its own and puts back what the press changed,
   * before the screen next draws: the first GO of a run costs the web view a few milliseconds
   * more than the next ones, for running its code the first time. Only while nothing
   * sounds, is paused or previews, and only a press that would start its cue at once: a
   * start left waiting for its audio could outlive the rehearsal.
   */
  rehearseGo(): void {
    if (this.restartLocked || this.preview.playing) return;
    const status = this.engine.getStatus();
    if (status.playing || status.paused) return;
    const action = this.rules.resolveSpacePress(this._liveTransportState());
    if (action.kind === 'playCue' && !this._libraryItemOf(this.timeline[action.index])?.buffer) return;
    let rehearsal: AudioEngine | null;
    try {
      rehearsal = this.makeRehearsalEngine();
    } catch (error) {
      this.logger.warn('Ensaio do GO falhou', { error: errorText(error) });
      return;
    }
    if (!rehearsal) return;
    const real = this.engine;
    const index = this.currentCueIndex;
    const token = this._playToken;
    this.engine = rehearsal;
    try {
      (this.goRehearsalPress ?? (() => this.onSpace()))();
    } catch (error) {
      this.logger.warn('Ensaio do GO falhou', { error: errorText(error) });
    } finally {
      // A voice left started would keep its engine, context and audio alive for good.
      try {
        rehearsal.stop();
      } catch {
        // nothing of it is heard or kept either way
      }
      this.engine = real;
      // A real press still waiting for its audio keeps its turn.
      this._playToken = token;
      this.currentCueIndex = index;
      this._copyStatus();
    }
  }

  _libraryItemOf(cue: Cue | undefined): LibraryItem | undefined {
    return cue && this._libraryItemByKey(cue.libId);
  }

  /** Once the first cue's audio is decoded, so the rehearsal runs the path a GO takes. */
  _rehearseGoWhenReady(): void {
    this._libraryItemOf(this.timeline[0])?.decodePromise.then(() => setTimeout(() => this.rehearseGo(), 0), noop);
  }

  onSpace(): void {
    if (this.restartLocked) return;
    this.preview.stop();
    this.engine.ensureContext();
    this._execute(this.rules.resolveSpacePress(this._liveTransportState()));
  }

  onShiftSpace(): void {
    if (this.restartLocked) return;
    this.engine.ensureContext();
    this._execute(this.rules.resolveShiftSpacePress(this._liveTransportState()));
  }

  /** Works while an update installs too: it only ever quietens the show. */
  onEscape(): void {
    this._execute(this.rules.resolveEscapePress(this.engine.getStatus().playing));
  }

  onProgressBarClick(fraction: number): void {
    if (this.currentCueIndex < 0) return;
    this.preview.stop();
    if (this.engine.seekToFraction(fraction)) this._copyStatus();
  }

  _execute(action: TransportAction): void {
    switch (action.kind) {
      case 'resume':
        this.engine.resume();
        this._copyStatus();
        break;
      case 'playCue':
        void this.playCueAt(action.index);
        break;
      case 'stopAtEnd':
        this.engine.stop();
        this.currentCueIndex = -1;
        this._copyStatus();
        break;
      case 'pause':
        this.engine.pause();
        this._copyStatus();
        break;
      case 'stop':
        this.engine.stop();
        this._copyStatus();
        break;
      case 'none':
        break;
    }
  }

  /** The transport state with the engine's present pause, not the last 200 ms copy. */
  _liveTransportState(): TransportState {
    return { ...this._transportState(), paused: this.engine.getStatus().paused };
  }

  _copyStatus(): void {
    this.playbackStatus = this.engine.getStatus();
  }

  // ---- autosave -----------------------------------------------------------------------

  /** Pushes the write back to 500 ms after the latest change. */
  protected override _scheduleAutosave(): void {
    if (!this.autosavePath) return;
    if (this._autosaveTimer !== undefined) clearTimeout(this._autosaveTimer);
    this._autosaveTimer = setTimeout(() => {
      void this._writeAutosaveNow();
    }, AUTOSAVE_DELAY_MS);
  }

  /**
   * Writes whenever an autosave was armed since the last flush, so it also retries a failed
   * one; `importing` writes too, for the tracks an import has registered so far.
   */
  async _flushPendingAutosave(importing = false): Promise<void> {
    if (this._autosaveTimer === undefined && !importing) return;
    clearTimeout(this._autosaveTimer);
    this._autosaveTimer = undefined;
    await this._writeAutosaveNow();
  }

  /**
   * Called by the shell when the operator closes the window: the edits of the last 500 ms
   * and the tracks of a running import reach the file, and every write already under way has
   * landed, before the window goes.
   */
  async flushBeforeClose(): Promise<void> {
    setTimeout(this._endDecodeWait, CLOSE_DECODE_WAIT_MS);
    // An edit made while a project is being switched in is written once the switch is done.
    await this._switchSettled;
    await this._flushPendingAutosave(this._cutOffImports());
    await Promise.allSettled(this._autosavesUnderway);
    await this._lastWrite;
  }

  _writeAutosaveNow(): Promise<boolean> {
    const write = this._writeAutosave();
    this._autosavesUnderway.add(write);
    void write.finally(() => this._autosavesUnderway.delete(write));
    return write;
  }

  async _writeAutosave(): Promise<boolean> {
    const store = this.desktopProjectStore;
    const path = this.autosavePath;
    if (!store || !path) return false;
    if (this._switching) {
      // The state is half replaced; the flow writes once it is whole again.
      this._autosaveDeferred = true;
      return false;
    }
    const epoch = this._projectEpoch;
    let cacheFailure: { error: unknown } | null;
    try {
      // Tracks whose cache write is still running get their hash before the list is built.
      await Promise.race([
        Promise.allSettled(this.library.filter((item) => !item.audioHash).map((item) => item.decodePromise)),
        this._decodeWaitLimit,
      ]);
      cacheFailure = await this._retryCacheWrites();
      // Another project came in meanwhile; the switch flushed this one first.
      if (epoch !== this._projectEpoch || this._switching) return false;
      const snapshot = {
        name: this.projectName,
        color: this.projectColor,
        timeline: this.timeline,
        tracks: this._autosaveTrackList(),
        trackSettings: this.trackSettings,
      };
      const logText = await this.logger.readAll();
      const bytes = await this.projectFileStore.buildManifest({ ...snapshot, logText });
      const write = this._lastWrite.then(() => store.writeProjectFile(path, bytes));
      this._lastWrite = write.catch(noop);
      await write;
    } catch (error) {
      this._reportAutosaveFailure(path, error);
      return false;
    }
    // The file names every track, but one whose audio is not in the cache is not saved.
    if (cacheFailure) {
      this._reportAutosaveFailure(path, cacheFailure.error);
      return false;
    }
    this.lastSavedAt = new Date();
    this.saveState = 'saved';
    this._autosaveFailureAlerted = false;
    return true;
  }

  _reportAutosaveFailure(path: string, error: unknown): void {
    this.logger.error('Falha ao salvar automaticamente', { path, error: AppErrors.describe(error) });
    this.saveState = 'error';
    if (!this._autosaveFailureAlerted) {
      this._autosaveFailureAlerted = true;
      void this.dialogs.alert(translate('autosave.failed', { detail: describeError(error) }));
    }
  }

  /** Tries the cache again for every track it could not take; the first failure that remains, or null. */
  async _retryCacheWrites(): Promise<{ error: unknown } | null> {
    let failure: { error: unknown } | null = null;
    for (const item of this.library) {
      if (item.audioHash || !Object.hasOwn(item, 'cacheFailure')) continue;
      let cached = false;
      try {
        cached = await this._cacheLibraryItem(item, await item.blob.arrayBuffer());
      } catch (error) {
        item.cacheFailure = error;
      }
      if (!cached) failure ??= { error: item.cacheFailure };
    }
    return failure;
  }

  /**
   * The library's tracks in library order (by hash, or by name alone while the cache does not
   * hold their audio), then the kept references nothing has replaced.
   */
  _autosaveTrackList(): SavedTrackReference[] {
    const own: SavedTrackReference[] = [];
    for (const item of this.library) {
      const originalFileName = this._originalFileName(item);
      own.push(item.audioHash ? { originalFileName, hash: item.audioHash } : { originalFileName });
    }
    const present = new Set(own.map(referenceKey));
    const named = new Set(own.map((reference) => reference.originalFileName));
    this._keptTrackReferences = this._keptTrackReferences.filter((reference) =>
      'hash' in reference ? !present.has(referenceKey(reference)) : !named.has(reference.originalFileName),
    );
    return [...own, ...this._keptTrackReferences];
  }

  _originalFileName(item: LibraryItem): string {
    return item.blob.name || `${item.name}.bin`;
  }

  /**
   * Right before the state is replaced: what the old project gained since the flow's first
   * flush (an edit, a finished import) is written to its own file, and from here until the
   * new project has its path nothing writes, so no file ever mixes two projects.
   */
  async _beginSwitch(): Promise<void> {
    // A running import ends here: the old project keeps what it registered, the new one gets none of it.
    await this._flushPendingAutosave(this._cutOffImports());
    this._switching = true;
    this._switchSettled = new Promise((resolve) => (this._settleSwitch = resolve));
    this._projectEpoch += 1;
    // The next project's first failure is alerted too.
    this._autosaveFailureAlerted = false;
  }

  _endSwitch(): void {
    if (!this._switching) return;
    this._switching = false;
    if (this._autosaveDeferred) {
      this._autosaveDeferred = false;
      // An edit came in while the state was being replaced: write what stands now.
      this._scheduleAutosave();
    }
    this._settleSwitch();
  }

  /** The reset that every new project starts from. */
  async _resetProject(name: string, color: string): Promise<void> {
    this.engine.stop();
    this.timeline = [];
    this.currentCueIndex = -1;
    this.trackSettings = {};
    await this._clearLibrary();
    this.projectName = name;
    this.projectColor = color;
    this._keptTrackReferences = [];
  }

  // ---- the new-project dialog ---------------------------------------------------------

  openNewProjectModal(): void {
    if (!this._allowed('createProject')) return;
    this.newProjectWarning = this.timeline.length > 0 || this.library.length > 0 ? translate('newProject.warning') : '';
    this.newProjectName = '';
    this.newProjectNameError = false;
    this.newProjectColor = DEFAULT_PROJECT_COLOR;
    this.newProjectModalOpen = true;
  }

  closeNewProjectModal(): void {
    this.newProjectModalOpen = false;
  }

  _validateNewProjectName(): boolean {
    const valid = this.validators.projectName().validate(this.newProjectName).valid;
    this.newProjectNameError = !valid;
    return valid;
  }

  async confirmNewProject(): Promise<void> {
    if (this.creatingProject) return;
    if (!this._allowed('createProject')) return;
    if (!this._validateNewProjectName()) return;
    this.creatingProject = true;
    try {
      await this._projectFlows.run(() => this._createProjectNow());
    } finally {
      this.creatingProject = false;
    }
  }

  async _createProjectNow(): Promise<void> {
    const store = this.desktopProjectStore;
    if (store) await this._flushPendingAutosave();
    const name = this.newProjectName.trim();
    const color = this.newProjectColor;
    let path: string | null = null;
    if (store) {
      // Cancelled: the dialog stays open with what the operator typed.
      path = await this._promptSave(store, name, 'ovp');
      if (!path) return;
    }
    await this._beginSwitch();
    try {
      await this._resetProject(name, color);
      if (store && path) {
        this.autosavePath = path;
        this.showRecentProjects = false;
        store.touchRecent({ path, name, color, lastOpenedAt: new Date().toISOString() }).catch(noop);
      }
    } finally {
      this._endSwitch();
    }
    // The file itself is first written by the autosave, 500 ms from now.
    void this._persistProjectMeta();
    this._persistProject();
    this._copyStatus();
    this.newProjectModalOpen = false;
    this.logger.info('Novo projeto criado', store ? { name, path } : { name });
  }

  // ---- the example project ------------------------------------------------------------

  async materializeExampleProject(): Promise<void> {
    const store = this.desktopProjectStore;
    if (!store) return;
    await this._projectFlows.run(async () => {
      await this._flushPendingAutosave();
      const name = translate('example.projectName');
      const path = await this._promptSave(store, name, 'ovp');
      if (!path) return;
      await this._beginSwitch();
      try {
        await this._resetProject(name, EXAMPLE_COLOR);
        this.autosavePath = path;
        this.showRecentProjects = false;
        store.touchRecent({ path, name, color: EXAMPLE_COLOR, lastOpenedAt: new Date().toISOString() }).catch(noop);
      } finally {
        this._endSwitch();
      }

      try {
        for (const asset of await store.readExampleProjectAssets()) {
          const file = new File([asset.bytes as BlobPart], asset.name, { type: 'audio/mpeg' });
          const track = await this.trackImportService.persist(file);
          this._registerLibraryItem(track);
          const item = this._libraryItemByKey(track.key);
          if (item) this.addToTimeline(item);
        }
      } catch (error) {
        // The empty project stays open and is written, so its recent entry is not left pointing at nothing.
        this.logger.error('Falha ao ler os áudios do projeto de exemplo', { path, error: AppErrors.describe(error) });
        void this.dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(error) }));
      }
      for (const cueName of EXAMPLE_LOOPING_CUES) this._updateCueNamed(cueName, { loop: true });
      this._updateCueNamed(EXAMPLE_APPLAUSE_CUE, { start: 0, end: EXAMPLE_APPLAUSE_END_SEC });

      void this._persistProjectMeta();
      this._persistProject();
      this._copyStatus();
      this.logger.info('Projeto de exemplo criado', { name, path });
    });
  }

  _updateCueNamed(name: string, patch: CuePatch): void {
    const cue = this.timeline.find((entry) => entry.name === name);
    if (cue) this.updateCueSettings(cue.id, patch);
  }

  // ---- the web demo's example ---------------------------------------------------------

  protected override async _loadDemoExample(): Promise<void> {
    await this._projectFlows.run(async () => {
      this.demoExampleFailed = false;
      try {
        const response = await fetch(new URL(DEMO_EXAMPLE_PATH, document.baseURI));
        if (!response.ok) throw new Error(`HTTP ${response.status} ao buscar ${DEMO_EXAMPLE_PATH}`);
        const file = new File([await response.blob()], DEMO_EXAMPLE_PATH, { type: 'application/zip' });
        const result = await this.projectFileStore.importProject(file, this._importProjectOpts());
        await this._applyLoadedProject(result);
      } catch (error) {
        this.busyProgress = null;
        this.demoExampleFailed = true;
        this.logger.error('Falha ao carregar o projeto de demonstração', { error: AppErrors.describe(error) });
      }
    });
  }

  async retryDemoExample(): Promise<void> {
    if (!this.isDemo) return;
    await this._loadDemoExample();
  }

  // ---- saving and exporting -----------------------------------------------------------

  async handleSaveProject(): Promise<{ ok: boolean }> {
    if (!this._allowed('saveOrExportProject')) return { ok: false };
    // On the desktop the save is the autosave's write, done now; an armed timer stays armed.
    if (this.desktopProjectStore) return { ok: await this._writeAutosaveNow() };
    try {
      const bytes = await this._exportCompleteProject();
      this._offerDownload(bytes, this.projects.projectDownloadFileName(this.projectName, 'ove'));
      return { ok: true };
    } catch (error) {
      this.logger.error('Falha ao salvar o projeto', { error: AppErrors.describe(error) });
      await this.dialogs.alert(translate('modal.saveProjectFailed', { detail: describeError(error) }));
      return { ok: false };
    }
  }

  /** The open project as a complete export, with the whole log. */
  private async _exportCompleteProject(onProgress?: (done: number, total: number) => void): Promise<Uint8Array> {
    return this.projectFileStore.exportProject({
      name: this.projectName,
      color: this.projectColor,
      timeline: this.timeline,
      library: this.library,
      trackSettings: this.trackSettings,
      logText: await this.logger.readAll(),
      onProgress,
    });
  }

  protected _offerDownload(bytes: Uint8Array, fileName: string): void {
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
  }

  async handleCompleteExport(): Promise<{ ok: boolean }> {
    if (!this._allowed('saveOrExportProject')) return { ok: false };
    const store = this.desktopProjectStore;
    if (!store) return { ok: false };
    const path = await this._promptSave(store, this.projectName, 'ove');
    if (!path) return { ok: false };
    const total = this.library.length;
    const showProgress = (done: number, of: number): void => {
      this.busyProgress = { label: translate('progress.exporting', { done, total: of }), done, total: of };
    };
    showProgress(0, total);
    try {
      const bytes = await this._exportCompleteProject(showProgress);
      await store.writeProjectFile(path, bytes);
      this.logger.info('Exportação completa gerada', { path, tracks: total });
      return { ok: true };
    } catch (error) {
      this.logger.error('Falha ao gerar exportação completa', { path, error: AppErrors.describe(error) });
      await this.dialogs.alert(translate('modal.completeExportFailed', { detail: describeError(error) }));
      return { ok: false };
    } finally {
      this.busyProgress = null;
    }
  }

  // ---- opening ------------------------------------------------------------------------

  _importProjectOpts(): ImportOptions {
    const store = this.desktopProjectStore;
    return store ? { readCachedAudio: (hash, extension) => store.readCachedAudio(hash, extension) } : {};
  }

  /** A project file read as the platform reads it, noting which cache references were not found. */
  async _readProject(file: ProjectFile): Promise<LoadedProject> {
    const options = this._importProjectOpts();
    const readCachedAudio = options.readCachedAudio;
    if (!readCachedAudio) return { result: await this.projectFileStore.importProject(file, options), missingReferences: [] };
    // One entry per cache reference, in document order, true once its audio was read.
    const found: boolean[] = [];
    const result = await this.projectFileStore.importProject(file, {
      ...options,
      readCachedAudio: async (hash, extension) => {
        const slot = found.push(false) - 1;
        const bytes = await readCachedAudio(hash, extension);
        found[slot] = true;
        return bytes;
      },
    });
    const missingReferences = result.missingTracks.length > 0 ? await this._missingReferences(file, found) : [];
    return { result, missingReferences };
  }

  /** The cache references whose audio was not found, read again from the file's document. */
  async _missingReferences(file: ProjectFile, found: boolean[]): Promise<SavedTrackReference[]> {
    try {
      const entries = await new ZipArchive().read(new Uint8Array(await file.arrayBuffer()));
      const sources = this.projects.readDocument(entries).tracks;
      const missing: SavedTrackReference[] = [];
      let slot = 0;
      for (const source of sources) {
        // A track saved by name alone stays named, for the day its audio is imported again.
        if (source.kind === 'none') missing.push({ originalFileName: source.originalFileName });
        if (source.kind !== 'cache') continue;
        if (found[slot++] === false) missing.push({ originalFileName: source.originalFileName, hash: source.hash });
      }
      return missing;
    } catch {
      // It was read a moment ago; should it fail now, the project opens as it would have anyway.
      return [];
    }
  }

  /** Replaces the whole state with a loaded project; opening does not mark it unsaved. */
  async _applyLoadedProject(result: ImportResult, missingReferences: SavedTrackReference[] = []): Promise<void> {
    this.engine.stop();
    await this._clearLibrary();
    this.timeline = [];
    this.currentCueIndex = -1;
    this.trackSettings = result.trackSettings;
    this.projectName = result.name;
    this.projectColor = result.color;
    this._keptTrackReferences = this.desktopProjectStore ? [...missingReferences] : [];
    if (!this.desktopProjectStore) void this._persistProjectMeta();

    const total = result.files.length;
    let done = 0;
    const showProgress = (): void => {
      this.busyProgress = { label: translate('progress.opening', { done, total }), done, total };
    };
    try {
      if (total > 0) showProgress();
      const tracks: ImportedTrack[] = [];
      let paintedAt = performance.now();
      for (const file of result.files) {
        tracks.push(await this.trackImportService.persist(file));
        done += 1;
        // A paint per track kept a show of hundreds of cues off screen for many seconds.
        if (performance.now() - paintedAt >= OPEN_PROGRESS_FRAME_MS) {
          showProgress();
          await this._yieldForPaint();
          paintedAt = performance.now();
        }
      }
      this._registerInCueOrder(tracks, result.timeline);
    } finally {
      this.busyProgress = null;
    }

    // Only once every track is in the library, so no cue shows as missing on the way.
    this.timeline = result.timeline;
    if (this.desktopProjectStore) this.saveState = 'idle';
    else this._persistProject();
    this._copyStatus();
    const missing = result.missingTracks;
    this.logger.info('Projeto carregado', {
      name: result.name,
      cues: result.timeline.length,
      tracks: total,
      missing: missing.length,
    });
    this._rehearseGoWhenReady();
    if (missing.length > 0) {
      const shown = missing.slice(0, MISSING_NAMES_SHOWN).join(', ');
      const names =
        missing.length > MISSING_NAMES_SHOWN
          ? translate('modal.missingTracksMore', { shown, count: missing.length - MISSING_NAMES_SHOWN })
          : shown;
      void this.dialogs.alert(translate('modal.missingTracksWarning', { names }));
    }
  }

  /** Registers the tracks so their decodes start in cue order; the library keeps the file's order. */
  _registerInCueOrder(tracks: ImportedTrack[], timeline: Cue[]): void {
    const before = this.library.length;
    for (const track of inCueOrder(tracks, timeline)) this._registerLibraryItem(track);
    const position = new Map(tracks.map((track, index) => [track.key, index]));
    const added = this.library.slice(before).sort((a, b) => position.get(a.key)! - position.get(b.key)!);
    this.library = [...this.library.slice(0, before), ...added];
  }

  override async openFilePath(path: string): Promise<void> {
    if (!this.desktopProjectStore) return;
    await this._projectFlows.run(() =>
      COMPLETE_EXPORT.test(path) ? this._importCompleteExportNow(path) : this._openSavedProjectNow(path, null),
    );
  }

  async openRecentProject(entry: RecentProject): Promise<void> {
    if (!this.desktopProjectStore || this.openingRecentPath !== null) return;
    this.openingRecentPath = entry.path;
    try {
      await this._projectFlows.run(() => this._openSavedProjectNow(entry.path, entry));
    } finally {
      this.openingRecentPath = null;
    }
  }

  async openProjectFromDialog(): Promise<void> {
    const store = this.desktopProjectStore;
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
  async _openSavedProjectNow(path: string, recent: RecentProject | null): Promise<void> {
    const store = this.desktopProjectStore;
    if (!store) return;
    // Its pending changes are written first: nothing asks before the project is replaced.
    await this._flushPendingAutosave();
    await this._showLoadingIndicator(translate('progress.openingFile'));
    let failure: { error: unknown } | null = null;
    try {
      const loaded = await this._readProject(await store.readProjectFile(path));
      await this._beginSwitch();
      await this._applyLoadedProject(loaded.result, loaded.missingReferences);
      this.autosavePath = path;
      this.showRecentProjects = false;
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
      this._endSwitch();
    }
    if (failure) {
      this.busyProgress = null;
      this.logger.error(recent ? 'Falha ao abrir projeto recente' : 'Falha ao abrir o projeto', {
        path,
        error: AppErrors.describe(failure.error),
      });
      await this.dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(failure.error) }));
    }
  }

  async importCompleteExport(path: string): Promise<void> {
    if (!this.desktopProjectStore) return;
    await this._projectFlows.run(() => this._importCompleteExportNow(path));
  }

  async _importCompleteExportNow(path: string): Promise<void> {
    const store = this.desktopProjectStore;
    if (!store) return;
    const confirmed = await this.dialogs.confirm(
      translate('modal.importCompleteExportConfirm'),
      translate('modal.importCompleteExportConfirmLabel'),
      translate('modal.cancel'),
    );
    if (!confirmed) return;
    await this._flushPendingAutosave();
    await this._showLoadingIndicator(translate('progress.openingFile'));

    let loaded: LoadedProject;
    try {
      loaded = await this._readProject(await store.readProjectFile(path));
    } catch (error) {
      await this._reportImportFailure(path, error);
      return;
    }
    this.busyProgress = null;

    // Cancelled: nothing is applied and the open project stays as it was.
    const chosen = await this._promptSave(store, loaded.result.name, 'ovp');
    if (!chosen) return;

    let failure: { error: unknown } | null = null;
    await this._beginSwitch();
    try {
      await this._applyLoadedProject(loaded.result, loaded.missingReferences);
      this.autosavePath = chosen;
      this.showRecentProjects = false;
      this._endSwitch();
      // Waits for the imported tracks' cache writes, so the new file refers to each of them.
      await this._writeAutosaveNow();
      await store.touchRecent({
        path: chosen,
        name: loaded.result.name,
        color: loaded.result.color,
        lastOpenedAt: new Date().toISOString(),
      });
    } catch (error) {
      failure = { error };
    } finally {
      this._endSwitch();
    }
    if (failure) await this._reportImportFailure(path, failure.error);
  }

  async _reportImportFailure(path: string, error: unknown): Promise<void> {
    this.busyProgress = null;
    this.logger.error('Falha ao importar exportação completa', { path, error: AppErrors.describe(error) });
    await this.dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(error) }));
  }

  /** The save dialog with the project's default file name; null when cancelled or when the dialog failed. */
  async _promptSave(store: DesktopProjectStore, name: string, extension: 'ovp' | 'ove'): Promise<string | null> {
    try {
      return await store.promptSaveLocation(this.projects.projectDownloadFileName(name, extension), extension);
    } catch {
      // The store has logged the dialog's failure; the flow ends there, and start-up goes on.
      return null;
    }
  }

  async handleOpenProjectFile(file: File): Promise<void> {
    if (this.restartLocked) return;
    if (!this._allowed('openExternalProject')) return;
    await this._projectFlows.run(() => this._openProjectFile(file));
  }

  async _openProjectFile(file: File): Promise<void> {
    if (this.timeline.length > 0 || this.library.length > 0) {
      const confirmed = await this.dialogs.confirm(
        translate('modal.openProjectConfirm'),
        translate('modal.openProjectConfirmLabel'),
        translate('modal.cancel'),
      );
      if (!confirmed) return;
    }
    await this._showLoadingIndicator(translate('progress.openingFile'));
    try {
      const result = await this.projectFileStore.importProject(file, this._importProjectOpts());
      await this._applyLoadedProject(result);
    } catch (error) {
      this.busyProgress = null;
      this.logger.error('Falha ao abrir o projeto', { fileName: file.name, error: AppErrors.describe(error) });
      await this.dialogs.alert(translate('modal.openProjectFailed', { detail: describeError(error) }));
    }
  }

  // ---- the start screen and the recent list -------------------------------------------

  openRecentProjectsScreen(): void {
    if (!this.desktopProjectStore) return;
    void this._loadRecentProjects();
    this.showRecentProjects = true;
  }

  closeRecentProjects(): void {
    if (this.autosavePath) this.showRecentProjects = false;
  }

  /** The list shows at once; the marks of missing files follow when every check is back. */
  protected override async _loadRecentProjects(): Promise<void> {
    const store = this.desktopProjectStore;
    if (!store) return;
    const load = ++this._recentLoads;
    // The file is read unchecked: an entry without a path could neither be shown nor opened.
    const list = (await store.listRecent()).filter(
      (entry): entry is RecentProject =>
        typeof entry === 'object' && entry !== null && typeof (entry as RecentProject).path === 'string',
    );
    this.recentProjects = list;
    const absent = await Promise.all(
      list.map((entry) =>
        store.pathExists(entry.path).then(
          (exists) => (exists ? null : entry.path),
          () => entry.path,
        ),
      ),
    );
    // A later load has shown a newer list; its own marks will follow.
    if (load !== this._recentLoads) return;
    this.recentProjectsMissing = new Set(absent.filter((path): path is string => path !== null));
  }

  async removeRecentEntry(path: string): Promise<void> {
    const store = this.desktopProjectStore;
    if (!store) return;
    await store.removeRecent(path);
    await this._loadRecentProjects();
  }

  async revealRecentEntryInFileExplorer(path: string): Promise<void> {
    await this.desktopProjectStore?.revealInFileExplorer(path);
  }

  // ---- the audio cache and links ------------------------------------------------------

  async loadAudioCacheInfo(): Promise<void> {
    const store = this.desktopProjectStore;
    if (!store) return;
    try {
      this.audioCacheInfo = await store.getAudioCacheInfo();
    } catch (error) {
      // The folder itself could not be found; the panel keeps what it showed.
      this.logger.error('Falha ao localizar a pasta do cache de áudio', { error: errorText(error) });
    }
  }

  async openAudioCacheFolder(): Promise<void> {
    await this.desktopProjectStore?.openAudioCacheFolder();
  }

  /** In the browser kinds the help panel uses ordinary links instead. */
  async openExternalUrl(url: string): Promise<void> {
    await this.desktopProjectStore?.openExternalUrl(url);
  }

  // ---- output devices -----------------------------------------------------------------

  protected _mediaDevices(): OutputMediaDevices | null {
    return this.outputDevices ?? (globalThis.navigator?.mediaDevices as OutputMediaDevices | undefined) ?? null;
  }

  /** Every change of the sound server's devices is read at once: the chosen one may have gone or come back. */
  override async _outputDevicesChanged(supported: boolean): Promise<void> {
    this.audioOutputSupported = supported;
    if (supported) await this.loadAudioOutputDevices();
  }

  /** The chosen device while the list, known and not empty, lacks it; its name as last listed. */
  get audioOutputDeviceAbsent(): AudioOutputDevice | null {
    const chosen = this.audioOutputDeviceId;
    if (chosen === null || this.audioOutputDevices.length === 0) return null;
    if (this.audioOutputDevices.some((device) => device.deviceId === chosen)) return null;
    return { deviceId: chosen, label: this._outputDeviceLabels.get(chosen) ?? chosen };
  }

  async loadAudioOutputDevices(): Promise<void> {
    if (!this.audioOutputSupported) return;
    const devices = this._mediaDevices();
    if (typeof devices?.enumerateDevices !== 'function') return;
    try {
      const listed = await devices.enumerateDevices();
      const before = this.audioOutputDevices;
      this.audioOutputDevices = listed
        .filter((device) => device.kind === 'audiooutput' && device.deviceId)
        .map((device) => ({ deviceId: device.deviceId, label: device.label ?? '' }));
      for (const device of this.audioOutputDevices) if (device.label) this._outputDeviceLabels.set(device.deviceId, device.label);
      this._followChosenDevice(before);
    } catch (error) {
      this.logger.error('Falha ao listar dispositivos de saída de áudio', { error: errorText(error) });
    }
  }

  /**
   * A chosen device that leaves the list stays chosen and stored: the sound server plays on
   * its default meanwhile, and the sound goes back to the device as soon as it is listed
   * again. Judged list after list, in the order they arrive, so a quick unplug and replug is
   * seen as both.
   */
  _followChosenDevice(before: AudioOutputDevice[]): void {
    const chosen = this.audioOutputDeviceId;
    if (chosen === null) return;
    const isListed = (list: AudioOutputDevice[]): boolean => list.some((device) => device.deviceId === chosen);
    const wasListed = isListed(before);
    const listedNow = isListed(this.audioOutputDevices);
    if (wasListed && !listedNow) {
      this.logger.warn('Dispositivo de saída de áudio desconectado', { deviceId: chosen });
      return;
    }
    // An empty list was not yet known: a stored choice present at start-up is already asked for.
    if (wasListed || !listedNow || before.length === 0) return;
    void this._switchOutput(chosen).then((result) => {
      // Nobody picked anything just now: the failure is logged, not alerted.
      if (!result.ok) this.logger.error('Falha ao trocar a saída de áudio', { deviceId: chosen, error: result.error });
    });
  }

  /** A microphone permission, given up at once: it is what makes the web view reveal device names. */
  async requestAudioOutputPermission(): Promise<void> {
    if (!this.audioOutputSupported) return;
    const devices = this._mediaDevices();
    if (typeof devices?.getUserMedia !== 'function') return;
    try {
      const stream = await devices.getUserMedia({ audio: true });
      for (const track of stream.getTracks()) track.stop();
    } catch (error) {
      this.audioOutputPermissionDenied = true;
      this.logger.warn('Permissão negada para listar dispositivos de saída de áudio', { error: errorText(error) });
      return;
    }
    this.audioOutputPermissionDenied = false;
    await this.loadAudioOutputDevices();
  }

  /** Null is the system default. The choice stays selected and stored even when the switch fails. */
  async setAudioOutputDevice(deviceId: string | null): Promise<void> {
    this.audioOutputDeviceId = deviceId;
    try {
      if (deviceId) localStorage.setItem(this.audioOutputDeviceKey, deviceId);
      else localStorage.removeItem(this.audioOutputDeviceKey);
    } catch {
      // The choice then holds for this run only.
    }
    const result = await this._switchOutput(deviceId);
    if (!result.ok) {
      this.logger.error('Falha ao trocar a saída de áudio', { deviceId, error: result.error });
      void this.dialogs.alert(translate('settings.audioOutputError'));
    }
  }

  /** The engine's answer to a switch of the output; a switch that throws answers its failure. */
  async _switchOutput(deviceId: string | null): Promise<{ ok: boolean; error?: string }> {
    try {
      return await this.engine.setOutputDevice(deviceId);
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  restartAudio(): void {
    this.engine.recover();
    this._copyStatus();
  }

  // ---- the restart guard --------------------------------------------------------------

  _restartBlocker(): 'playing' | 'preview' | 'busy' | null {
    const status = this.engine.getStatus();
    if (status.playing || status.paused) return 'playing';
    if (this.previewPlaying) return 'preview';
    if (this.busyProgress || this.newProjectModalOpen || this.appModal) return 'busy';
    return null;
  }

  async prepareForRestart(): Promise<RestartPreparation> {
    const before = this._restartBlocker();
    if (before) return { ok: false, reason: before };
    if (this.desktopProjectStore) {
      await this._flushPendingAutosave();
      if (this.saveState === 'error' || this.saveState === 'unsaved') return { ok: false, reason: 'save_failed' };
    }
    // The flush waited: a cue, a preview or a dialog may have started meanwhile.
    const after = this._restartBlocker();
    if (after) return { ok: false, reason: after };
    this.restartLocked = true;
    return { ok: true };
  }

  releaseRestartLock(): void {
    this.restartLocked = false;
  }
}
