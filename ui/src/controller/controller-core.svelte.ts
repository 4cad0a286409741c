import { flushSync } from 'svelte';
import { AudioEngine } from '../audio/audio-engine';
import type { Logger } from '../logging/logger';
import { translate } from '../i18n/translate';
import type { Capabilities } from '../model/capabilities';
import type { Cue, TrackSettings, TrackSettingsEntry } from '../model/cue';
import type { CueIds } from '../model/cue-ids';
import type { CuePolicy } from '../model/cue-policy';
import type { LibrarySearch } from '../model/library-search';
import type { PlaybackStatus } from '../model/playback-status';
import type { PlaybackRules } from '../model/playback-rules';
import type { PlaybackStore } from '../model/playback-store.svelte';
import type { ProjectCodec } from '../model/project-codec';
import { DEFAULT_PROJECT_COLOR } from '../model/project-colors';
import type { CuePatch, TimelineEditor } from '../model/timeline-editor';
import type { TrackIdentity } from '../model/track-identity';
import type { TransportState } from '../model/transport-state';
import type { ValidatorFactory } from '../model/validator-factory';
import type { ImportedTrack } from '../storage/imported-track';
import type { ProjectFileStore } from '../storage/project-file-store';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackImportService } from '../storage/track-import-service';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import type { AppControllerOptions } from './app-controller-options';
import type { AudioOutputDevice } from './audio-output-device';
import type { BusyProgress } from './busy-progress';
import { computePeaks } from './compute-peaks';
import { ConcurrencyLimiter } from './concurrency-limiter';
import { LibraryReplacedError } from './library-replaced-error';
import { DialogService } from './dialog-service.svelte';
import { errorText } from './error-text';
import { LibraryIndex } from './library-index';
import type { LibraryItem } from './library-item';
import type { ModalRequest } from './modal-request';
import type { OutputDevicePlatform } from './output-device-platform';
import { PEAK_COUNT } from './peak-count';
import { PreviewPlayer } from './preview-player.svelte';
import type { SaveState } from './save-state';
import type { AudioCacheInfo, DesktopProjectStore, RecentProject } from './services';

const DEFAULT_FADE_MS = 60;
const STATUS_REFRESH_MS = 200;
const DECODE_SLOTS = 4;
const PROBE_SLOTS = 4;
const PROBE_LIMIT_MS = 10_000;
const LIVE_SEEK_INTERVAL_MS = 90;
const LIVE_SEEK_PREROLL_SEC = 2;
// A hidden or minimised window draws no frames; a long flow must not stall until it is shown.
const PAINT_WAIT_LIMIT_MS = 100;

const noop = (): void => {};

/** Runs `task` once the screen as it stands has been painted (at once where nothing paints). */
function afterPaint(task: () => void): void {
  // Two frames: the screen's own first-paint work runs after the first.
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(task, 0)));
  else setTimeout(task, 0);
}

/** Which side of the trim slider moved. */
export type TrimHandle = 'start' | 'end';

/**
 * The state every screen reads and the flows of the library, the cue list and the modal.
 * `AppController` extends it with the transport, the project lifecycle and the output
 * devices, filling in the protected steps that are harmless no-ops here.
 */
export class ControllerCore {
  static readonly AUDIO_OUTPUT_DEVICE_KEY = 'orvaneDesk.audioOutputDeviceId.v1';
  /** The project open now, for a page that comes back after its web process ended. */
  static readonly OPEN_PROJECT_KEY = 'orvaneDesk.openProject.v1';

  // ---- services (plain, set once) -----------------------------------------------------
  /** The show's engine; a silent one stands in for it only while a GO is rehearsed. */
  engine: AudioEngine;
  readonly makeRehearsalEngine: () => AudioEngine | null;
  readonly timelineStore: TimelineStore;
  readonly trackSettingsStore: TrackSettingsStore;
  readonly trackImportService: TrackImportService;
  readonly projectFileStore: ProjectFileStore;
  readonly projectMetaStore: ProjectMetaStore;
  readonly isIOS: boolean;
  readonly playback: PlaybackStore;
  readonly rules: PlaybackRules;
  readonly validators: ValidatorFactory;
  readonly search: LibrarySearch;
  readonly cuePolicy: CuePolicy;
  readonly tracks: TrackIdentity;
  readonly timelineEditor: TimelineEditor;
  readonly projects: ProjectCodec;
  readonly cueIds: CueIds;
  readonly preview: PreviewPlayer;
  readonly dialogs = new DialogService();
  readonly desktopProjectStore: DesktopProjectStore | undefined;
  readonly outputDevices: OutputDevicePlatform | null;
  readonly capabilities: Capabilities;
  readonly logger: Logger;
  readonly decodeLimiter = new ConcurrencyLimiter(DECODE_SLOTS);
  /** Raised whenever the library is replaced: the old library's decodes are then dropped. */
  _libraryEpoch = 0;

  // ---- library and cue list -----------------------------------------------------------
  /** Deep: an item's fields change in place and the screens follow. */
  library = $state<LibraryItem[]>([]);
  readonly _libraryIndex = new LibraryIndex<LibraryItem>();
  /** Always replaced by a new list, never changed in place. */
  timeline = $state.raw<Cue[]>([]);
  trackSettings = $state.raw<TrackSettings>({});

  // ---- playback -----------------------------------------------------------------------
  _playToken = 0;
  _lastLiveSeekAt: number | undefined = undefined;

  // ---- project and saving -------------------------------------------------------------
  projectName = $state('');
  projectColor = $state(DEFAULT_PROJECT_COLOR);
  saveState = $state<SaveState>('idle');
  lastSavedAt = $state.raw<Date | null>(null);
  _autosavePath = $state<string | null>(null);
  get autosavePath(): string | null {
    return this._autosavePath;
  }
  set autosavePath(path: string | null) {
    this._autosavePath = path;
    try {
      if (path) localStorage.setItem(this.openProjectKey, path);
      else localStorage.removeItem(this.openProjectKey);
    } catch {
      // Without storage a restarted page only comes back on the start screen.
    }
  }
  _autosaveTimer: ReturnType<typeof setTimeout> | undefined = undefined;
  _autosaveFailureAlerted = false;
  /** Raised when a project switch or the close cuts the running imports off. */
  _importGeneration = 0;
  /** Imports of the open project still registering or decoding. */
  _importsUnderway = 0;
  busyProgress = $state.raw<BusyProgress | null>(null);
  restartLocked = $state(false);

  // ---- audio settings and output ------------------------------------------------------
  fadeMs = $state(DEFAULT_FADE_MS);
  autoLevelEnabled = $state(true);
  masterVolumePct = $state(100);
  audioOutputSupported = $state(false);
  audioOutputDevices = $state.raw<AudioOutputDevice[]>([]);
  audioOutputDeviceId = $state<string | null>(null);
  audioOutputPermissionDenied = $state(false);
  readonly audioOutputDeviceKey: string;
  readonly openProjectKey: string;
  readonly restartedAfterFault: boolean;

  // ---- screens ------------------------------------------------------------------------
  mainMenuOpen = $state(false);
  settingsOpen = $state(false);
  helpOpen = $state(false);
  hoverHint = $state<string | null>(null);
  audioCacheInfo = $state.raw<AudioCacheInfo | null>(null);
  newProjectModalOpen = $state(false);
  newProjectWarning = $state('');
  newProjectName = $state('');
  newProjectNameError = $state(false);
  newProjectColor = $state(DEFAULT_PROJECT_COLOR);
  desktopMode = $state(false);
  isDemo = $state(false);
  demoExampleFailed = $state(false);
  showRecentProjects = $state(false);
  recentProjects = $state.raw<RecentProject[]>([]);
  recentProjectsMissing = $state.raw<Set<string>>(new Set());

  constructor(options: AppControllerOptions) {
    this.capabilities = options.capabilities;
    this.audioOutputDeviceKey = (options.preferencePrefix ?? '') + ControllerCore.AUDIO_OUTPUT_DEVICE_KEY;
    this.openProjectKey = (options.preferencePrefix ?? '') + ControllerCore.OPEN_PROJECT_KEY;
    this.restartedAfterFault = Boolean(options.restartedAfterFault);

    this.engine = options.engine;
    this.makeRehearsalEngine = options.rehearsalEngine ?? (() => null);
    this.timelineStore = options.timelineStore;
    this.trackSettingsStore = options.trackSettingsStore;
    this.trackImportService = options.trackImportService;
    this.projectFileStore = options.projectFileStore;
    this.projectMetaStore = options.projectMetaStore;
    this.isIOS = Boolean(options.isIOS);
    this.desktopProjectStore = options.desktopProjectStore ?? undefined;
    this.desktopMode = this.desktopProjectStore !== undefined;
    this.outputDevices = options.outputDevices ?? null;
    this.isDemo = Boolean(options.isDemo);
    this.logger = options.logger;
    this.playback = options.playbackStore;

    const useCases = options.useCases;
    this.rules = useCases.playbackRules();
    this.validators = useCases.validators();
    this.search = useCases.librarySearch();
    this.cuePolicy = useCases.cuePolicy();
    this.tracks = useCases.trackIdentity();
    this.timelineEditor = useCases.timelineEditor();
    this.projects = useCases.projectCodec();
    this.cueIds = useCases.cueIds();

    this.preview = new PreviewPlayer(() => this.engine.fadeSeconds, this.logger, this._createAudioElement());
  }

  // ---- the playback store, fronted ----------------------------------------------------

  get currentCueIndex(): number {
    return this.playback.currentCueIndex;
  }

  set currentCueIndex(index: number) {
    this.playback.currentCueIndex = index;
  }

  get playbackStatus(): PlaybackStatus {
    return this.playback.status;
  }

  set playbackStatus(status: PlaybackStatus) {
    this.playback.status = status;
  }

  // ---- getters ------------------------------------------------------------------------

  get appModal(): ModalRequest | null {
    return this.dialogs.current;
  }

  /** A paused cue does not change it: it names the following cue, though Space would resume. */
  get nextCue(): Cue | null {
    const index = this.rules.nextCueIndex(this._transportState());
    return index === null ? null : (this.timeline[index] ?? null);
  }

  get previewingKey(): string | null {
    return this.preview.currentKey;
  }

  get previewPlaying(): boolean {
    return this.preview.playing;
  }

  get previewProgressPct(): number {
    return this.preview.progressPct;
  }

  // ---- start-up -----------------------------------------------------------------------

  async init(): Promise<void> {
    this.logger.info('Aplicativo iniciado', { desktopMode: this.desktopMode, isIOS: this.isIOS });

    this.engine.onEnded((cueId) => this._handleCueEnded(cueId));
    this.engine.onDiagnostic((level, message, context) => {
      if (level === 'warn') this.logger.warn(message, context);
      else this.logger.info(message, context);
    });

    // Not remembered between runs: every run starts from these.
    this.engine.setFadeSeconds(this.fadeMs / 1000);
    this.engine.setAutoLevelEnabled(this.autoLevelEnabled);
    this.engine.setMasterVolume(this.masterVolumePct);

    if (this.outputDevices) {
      // The sound server answers a moment later, and tells of every change of its devices.
      this.outputDevices.watch((supported) => void this._outputDevicesChanged(supported).catch(noop));
    } else {
      this.audioOutputSupported = AudioEngine.isOutputDeviceSelectionSupported();
    }

    const storedDevice = this._loadStoredOutputDeviceId();
    if (storedDevice) {
      this.audioOutputDeviceId = storedDevice;
      // The engine keeps the wish and applies it when it builds its audio context.
      this.engine.setOutputDevice(storedDevice).catch(noop);
    }

    const desktop = this.desktopProjectStore;
    if (desktop) {
      await this._loadRecentProjects();
      this.showRecentProjects = true;
      // Made well before the first cue, since the web view holds back the sound of a context
      // made a moment before; but after the start screen is up, since making one takes the
      // web view a few hundred milliseconds.
      afterPaint(() => this.engine.ensureContext());
      // Subscribed before the launch file is asked for, so a hand-over during start-up is not missed.
      desktop.onOpenFile((path) => {
        // The open flow reports its own failures.
        this.openFilePath(path).catch(noop);
      });
      // A fresh run opens nothing of the last one's on its own.
      const before = this.restartedAfterFault ? this._projectOpenBeforeRestart() : null;
      this.autosavePath = null;
      const pending = await desktop.takePendingOpenFile();
      const reopened = pending ?? before;
      if (reopened) await this.openFilePath(reopened);
      // Told once: the sound stopped with the old screen, and the operator should know why.
      if (this.restartedAfterFault) {
        this.logger.info('Tela reiniciada', { reopened });
        void this.dialogs.alert(translate('modal.screenRestarted'));
      }
    } else {
      const meta = await this.projectMetaStore.load();
      this.projectName = meta.name;
      this.projectColor = meta.color;
      this.timeline = await this.timelineStore.load();
      this.trackSettings = await this.trackSettingsStore.load();
      await this._restorePersistedTracks();
      if (this.isDemo && this.timeline.length === 0 && this.library.length === 0) await this._loadDemoExample();
    }

    setInterval(() => {
      this.playbackStatus = this.engine.getStatus();
    }, STATUS_REFRESH_MS);
  }

  // ---- audio settings -----------------------------------------------------------------

  setFadeMs(ms: number): void {
    this.fadeMs = ms;
    const effective = Number.isFinite(ms) && ms !== 0 ? ms : DEFAULT_FADE_MS;
    this.engine.setFadeSeconds(effective / 1000);
  }

  setAutoLevelEnabled(on: boolean): void {
    this.autoLevelEnabled = on;
    this.engine.setAutoLevelEnabled(on);
  }

  setMasterVolumePct(pct: number): void {
    this.masterVolumePct = pct;
    this.engine.setMasterVolume(pct);
    this.preview.setMasterVolumePct(pct);
  }

  // ---- helpers shared by the flows ----------------------------------------------------

  /** True when the run-time kind offers the feature; else the refusal is logged and shown. */
  _allowed(flag: keyof Capabilities): boolean {
    if (this.capabilities[flag]) return true;
    this.logger.info('Ação indisponível neste ambiente', { capability: flag });
    void this.dialogs.alert(translate('demo.desktopOnly'));
    return false;
  }

  async _showLoadingIndicator(label: string): Promise<void> {
    this.busyProgress = { label, done: 0, total: 0 };
    await this._yieldForPaint();
  }

  /** Puts every pending change on screen before a long flow goes on. */
  async _yieldForPaint(): Promise<void> {
    flushSync();
    await new Promise<void>((resolve) => {
      let settled = false;
      const finish = (): void => {
        if (settled) return;
        settled = true;
        resolve();
      };
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(finish);
      setTimeout(finish, PAINT_WAIT_LIMIT_MS);
    });
  }

  /** The page's monotonic clock, in milliseconds. */
  _now(): number {
    return performance.now();
  }

  /** The audio elements of the preview and of the duration probes. */
  protected _createAudioElement(): HTMLAudioElement {
    return document.createElement('audio');
  }

  _transportState(): TransportState {
    return {
      paused: this.playbackStatus.paused,
      currentIndex: this.currentCueIndex,
      timelineLength: this.timeline.length,
    };
  }

  /** The project the page had open before its web process ended, or null. */
  _projectOpenBeforeRestart(): string | null {
    try {
      return localStorage.getItem(this.openProjectKey) || null;
    } catch {
      return null;
    }
  }

  /** The output device chosen in an earlier run, or null. */
  _loadStoredOutputDeviceId(): string | null {
    try {
      const value = localStorage.getItem(this.audioOutputDeviceKey);
      return value ? value : null;
    } catch {
      return null;
    }
  }

  // ---- steps the application controller fills in --------------------------------------

  /** The output-device platform said whether a device can be chosen, or its list changed. */
  async _outputDevicesChanged(supported: boolean): Promise<void> {
    this.audioOutputSupported = supported;
  }

  /** Opens a project file handed over by the shell or picked in a dialog. */
  async openFilePath(path: string): Promise<void> {
    void path;
  }

  /** Starts the cue at that index. */
  async playCueAt(index: number): Promise<void> {
    void index;
  }

  protected async _loadRecentProjects(): Promise<void> {}

  protected async _loadDemoExample(): Promise<void> {}

  protected _handleCueEnded(cueId: string): void {
    if (this.timeline[this.currentCueIndex]?.id === cueId) this.playbackStatus = this.engine.getStatus();
  }

  /** (Re)arms the desktop autosave after a change has marked the project unsaved. */
  protected _scheduleAutosave(): void {}

  // ---- the audio library --------------------------------------------------------------

  /** Imports the audio files among those picked; the strip counts finished decodes. */
  async handleImportFiles(files: Iterable<File> | ArrayLike<File> | null | undefined): Promise<void> {
    if (this.restartLocked) return;
    if (!this._allowed('importAudio')) return;

    const known = new Set(this.library.map((item) => item.key));
    const fresh: File[] = [];
    for (const file of this.trackImportService.filterAudioFiles(files)) {
      const key = this.tracks.trackKey(file.name, file.size);
      // A folder can hold the same file twice in sub-folders: it is one track, counted once.
      if (known.has(key)) continue;
      known.add(key);
      fresh.push(file);
    }
    if (fresh.length === 0) return;

    const total = fresh.length;
    let done = 0;
    // Another project came in, or the window is closing: the rest of this import is dropped,
    // and what is left of it touches the screen no more.
    const generation = this._importGeneration;
    const current = (): boolean => generation === this._importGeneration;
    const showProgress = (): void => {
      if (current()) this.busyProgress = { label: translate('progress.importing', { done, total }), done, total };
    };
    const countOne = (): void => {
      done += 1;
      showProgress();
    };
    showProgress();

    const decodes: Promise<void>[] = [];
    let failed = 0;
    this._importsUnderway += 1;
    try {
      for (const file of fresh) {
        if (!current()) break;
        let track: ImportedTrack;
        try {
          track = await this.trackImportService.persist(file);
        } catch (error) {
          this.logger.error('Falha ao importar arquivo de áudio', { name: file.name, error: errorText(error) });
          failed += 1;
          countOne();
          continue;
        }
        if (!current()) break;
        this._registerLibraryItem(track);
        const item = this._libraryItemByKey(track.key);
        decodes.push((item ? item.decodePromise : Promise.resolve()).then(countOne, countOne));
        await this._yieldForPaint();
      }
      await Promise.all(decodes);
      this.logger.info('Importação de áudio concluída', { imported: total - failed, failed });
    } finally {
      if (current()) {
        this._importsUnderway -= 1;
        this.busyProgress = null;
      }
    }
    if (current()) this._persistProject();
  }

  /** Drops the rest of every running import; answers whether one was running. */
  _cutOffImports(): boolean {
    const running = this._importsUnderway > 0;
    this._importGeneration += 1;
    this._importsUnderway = 0;
    return running;
  }

  /** Adds one track and queues its decode; returns at once. */
  _registerLibraryItem(track: ImportedTrack): void {
    if (this._libraryItemByKey(track.key)) return;

    // The chain starts only once the limiter grants a slot, by which time `item` is set.
    let item!: LibraryItem;
    const epoch = this._libraryEpoch;
    const decode = this.decodeLimiter.runQueued(() => this._decodeLibraryItem(item, epoch));
    const decodePromise = decode.result;
    // Readers attach their own handlers; an unread failure is already logged.
    decodePromise.catch(noop);

    this.library.push({
      key: track.key,
      blob: track.blob,
      url: URL.createObjectURL(track.blob),
      name: track.name,
      size: track.size,
      duration: null,
      buffer: null,
      peaks: null,
      status: 'decoding',
      decodePromise,
      hurryDecode: decode.hurry,
    });
    this._libraryIndex.appended(this.library, track.key);
    // The library's own (observable) record: changes made through it reach the screens.
    item = this.library[this.library.length - 1];
    this._probeDuration(item);
  }

  _libraryItemByKey(key: string): LibraryItem | undefined {
    return this._libraryIndex.find(this.library, key);
  }

  /** The metadata of a plain audio element knows the length long before a decode ends. */
  protected _probeDuration(item: LibraryItem): void {
    this._probesWaiting.push(item);
    this._startProbes();
  }

  // A few probes at a time, in registration order: a show of hundreds of tracks opened at
  // once would otherwise start hundreds of media pipelines, which the page runs out of.
  _probesRunning = 0;
  readonly _probesWaiting: LibraryItem[] = [];

  _startProbes(): void {
    while (this._probesRunning < PROBE_SLOTS && this._probesWaiting.length > 0) {
      const item = this._probesWaiting.shift()!;
      let probe: HTMLAudioElement;
      try {
        probe = this._createAudioElement();
      } catch {
        continue;
      }
      this._probesRunning += 1;
      let slotHeld = true;
      const giveSlotBack = (): void => {
        if (!slotHeld) return;
        slotHeld = false;
        clearTimeout(limit);
        this._probesRunning -= 1;
        this._startProbes();
      };
      let answered = false;
      const letMediaGo = (): void => {
        if (answered) return;
        answered = true;
        giveSlotBack();
        // Each element holds a media pipeline of its own; a library of a hundred tracks must not keep a hundred.
        probe.removeAttribute('src');
        probe.load();
      };
      // A probe whose media has not answered gives its slot back; the decode still brings the
      // length. Its media is let go only once it answers: the web view's media pipeline can
      // lock the page for good when it is torn down while still setting itself up.
      const limit = setTimeout(giveSlotBack, PROBE_LIMIT_MS);
      probe.addEventListener('loadedmetadata', () => {
        const duration = probe.duration;
        if (Number.isFinite(duration) && duration > 0) item.duration = duration;
        letMediaGo();
      });
      probe.addEventListener('error', letMediaGo);
      probe.preload = 'metadata';
      probe.src = item.url;
    }
  }

  /** Of a library replaced since `epoch`, a decode not begun never begins and a finished one is not kept. */
  protected async _decodeLibraryItem(item: LibraryItem, epoch: number): Promise<AudioBuffer> {
    const replaced = (): boolean => epoch !== this._libraryEpoch;
    // Its slot goes at once to the next show's tracks.
    if (replaced()) throw new LibraryReplacedError();
    try {
      const bytes = await item.blob.arrayBuffer();
      if (replaced()) throw new LibraryReplacedError();
      await this._cacheLibraryItem(item, bytes);
      // The decode takes the bytes over, so it comes only after the cache has written them.
      if (replaced()) throw new LibraryReplacedError();
      const buffer = await this.engine.decode(bytes);
      if (replaced()) throw new LibraryReplacedError();
      item.buffer = buffer;
      item.status = 'ready';
      if (item.duration === null) item.duration = buffer.duration;
      return buffer;
    } catch (error) {
      // Nobody sees the item of a replaced library any more.
      if (error instanceof LibraryReplacedError) throw error;
      item.status = 'error';
      this.logger.error('Falha ao decodificar áudio', { name: item.name, error: errorText(error) });
      throw error;
    }
  }

  /** Copies the item's bytes into the desktop's audio cache; a failure stays on the item, for the next save to retry. */
  async _cacheLibraryItem(item: LibraryItem, bytes: ArrayBuffer): Promise<boolean> {
    const desktop = this.desktopProjectStore;
    if (!desktop) return false;
    try {
      const fileName = item.blob.name || `${item.name}.bin`;
      const cached = await desktop.cacheAudio(bytes, this.tracks.fileExtension(fileName), item.name);
      item.audioHash = cached.hash;
      delete item.cacheFailure;
      return true;
    } catch (error) {
      item.cacheFailure = error;
      this.logger.error('Falha ao adicionar áudio ao cache deduplicado', { name: item.name, error: errorText(error) });
      return false;
    }
  }

  /** Registers again every track the browser track store kept. */
  async _restorePersistedTracks(): Promise<void> {
    let kept: ImportedTrack[];
    try {
      kept = await this.trackImportService.loadPersisted();
    } catch (error) {
      this.logger.error('Falha ao restaurar as faixas salvas no navegador', { error: errorText(error) });
      return;
    }
    for (const track of kept) this._registerLibraryItem(track);
  }

  /**
   * The removed items' decodes are dropped: a queued one never starts, a running one keeps
   * its slot to its end and its audio is thrown away. A start still waiting for one of them
   * is dropped as a later start would drop it.
   */
  async _clearLibrary(): Promise<void> {
    this._libraryEpoch += 1;
    this._playToken += 1;
    this.preview.reset();
    for (const item of this.library) URL.revokeObjectURL(item.url);
    this.library = [];
    try {
      await this.trackImportService.clearAll();
    } catch (error) {
      this.logger.error('Falha ao limpar as faixas salvas no navegador', { error: errorText(error) });
    }
  }

  /** The item's waveform peaks, computed once; null while there is no decoded audio. */
  async ensurePeaks(item: LibraryItem): Promise<number[] | null> {
    if (item.peaks) return item.peaks;
    let buffer = item.buffer;
    if (!buffer) {
      try {
        buffer = await item.decodePromise;
      } catch {
        return null;
      }
    }
    if (!buffer) return null;
    // Two readers may have waited on the same decode.
    if (!item.peaks) item.peaks = computePeaks(buffer, PEAK_COUNT);
    return item.peaks;
  }

  matchesSearch(query: string, name: string): boolean {
    return this.search.matches(query, name);
  }

  togglePreview(item: LibraryItem): void {
    if (this.restartLocked) return;
    this.preview.toggle(item);
  }

  seekPreview(item: LibraryItem, fraction: number): void {
    this.preview.seek(item, fraction);
  }

  // ---- cue list editing ---------------------------------------------------------------

  addToTimeline(item: LibraryItem): void {
    const cue = this.cuePolicy.buildCue({
      id: this.cueIds.nextId(),
      libId: item.key,
      name: item.name,
      duration: item.duration,
      savedSettings: this._savedTrims(item.name),
    });
    this.timeline = this.timelineEditor.addCue(this.timeline, cue);
    this._persistProject();
  }

  removeFromTimeline(cueId: string): void {
    const index = this.timeline.findIndex((cue) => cue.id === cueId);
    if (index < 0) return;
    const current = this.currentCueIndex;
    if (index === current) this.engine.stop();
    this.timeline = this.timelineEditor.removeCue(this.timeline, cueId);
    // The same cue stays current.
    if (index === current) this.currentCueIndex = -1;
    else if (current >= 0 && index < current) this.currentCueIndex = current - 1;
    this.playbackStatus = this.engine.getStatus();
    this._persistProject();
  }

  async confirmRemoveFromTimeline(cueId: string, cueName: string): Promise<void> {
    const confirmed = await this.dialogs.confirm(
      translate('timeline.removeConfirm', { name: cueName }),
      translate('timeline.removeConfirmLabel'),
    );
    if (confirmed) this.removeFromTimeline(cueId);
  }

  /** Merges the patch into the cue; its trims become the ones the next cue of its track starts with. */
  updateCueSettings(cueId: string, patch: CuePatch): void {
    const updated = this.timelineEditor.updateCue(this.timeline, cueId, patch);
    const edited = updated.find((cue) => cue.id === cueId);
    if (!edited) return;
    this.timeline = updated;
    this.trackSettings = {
      ...this.trackSettings,
      [edited.name]: { loop: edited.loop, start: edited.start, end: edited.end },
    };
    this._persistProject();
    // Only the loop box reaches a sounding voice at once; trims, fades and effects wait for its next start.
    if (Object.hasOwn(patch, 'loop')) {
      this.engine.setLoopLive(cueId, Boolean(patch.loop));
      this.playbackStatus = this.engine.getStatus();
    }
  }

  reorderTimeline(movedId: string, targetId: string): void {
    const currentId = this.currentCueIndex >= 0 ? this.timeline[this.currentCueIndex]?.id : undefined;
    this.timeline = this.timelineEditor.reorder(this.timeline, movedId, targetId);
    // The same cue stays current, so a sounding voice goes on and Space follows the new order.
    if (currentId !== undefined) this.currentCueIndex = this.timeline.findIndex((cue) => cue.id === currentId);
    this._persistProject();
  }

  /** Replays the sounding cue from the trim point being dragged, at most once per 90 ms. */
  liveSeekWhileDragging(
    cueId: string,
    loop: boolean,
    start: number,
    end: number | null,
    item: LibraryItem | null | undefined,
    source: TrimHandle,
  ): void {
    const status = this.engine.getStatus();
    const buffer = item?.buffer;
    if (!status.playing || status.paused || status.cueId !== cueId || !buffer) return;
    const now = this._now();
    // Dropped, not deferred: the next change of the drag replays instead.
    if (this._lastLiveSeekAt !== undefined && now - this._lastLiveSeekAt < LIVE_SEEK_INTERVAL_MS) return;
    this._lastLiveSeekAt = now;

    const endPoint = end ?? buffer.duration;
    const resumeAt = source === 'start' ? start : Math.max(start, endPoint - LIVE_SEEK_PREROLL_SEC);
    const cue = this.timeline.find((entry) => entry.id === cueId);
    this.engine.play(
      { id: cueId, start, end, loop, fadeInSec: 0, fadeOutSec: cue?.fadeOutSec, fx: cue?.fx },
      buffer,
      { resumeAt },
    );
    this.playbackStatus = this.engine.getStatus();
  }

  setProjectName(name: string): void {
    this.projectName = name;
    void this._persistProjectMeta();
  }

  setProjectColor(color: string): void {
    this.projectColor = color;
    void this._persistProjectMeta();
  }

  /** Marks the project unsaved: the desktop arms its autosave, the browser kinds store at once. */
  _persistProject(): void {
    if (!this.capabilities.persistProject) return;
    this.saveState = 'unsaved';
    if (this.desktopProjectStore) {
      this._scheduleAutosave();
      return;
    }
    this.timelineStore.save(this.timeline).catch(noop);
    this.trackSettingsStore.save(this.trackSettings).catch(noop);
    this.lastSavedAt = new Date();
    this.saveState = 'saved';
  }

  async _persistProjectMeta(): Promise<void> {
    if (!this.capabilities.persistProject) return;
    this.saveState = 'unsaved';
    if (this.desktopProjectStore) {
      this._scheduleAutosave();
      return;
    }
    try {
      await this.projectMetaStore.save({ name: this.projectName, color: this.projectColor });
    } catch {
      // The browser stores report their own failures.
    }
    this.saveState = 'saved';
  }

  // ---- the modal ----------------------------------------------------------------------

  askConfirm(message: string, confirmLabel?: string | null, cancelLabel?: string | null): Promise<boolean> {
    return this.dialogs.confirm(message, confirmLabel, cancelLabel);
  }

  askAlert(message: string): Promise<boolean> {
    return this.dialogs.alert(message);
  }

  resolveAppModal(value: boolean): void {
    this.dialogs.resolve(value);
  }

  protected _savedTrims(name: string): TrackSettingsEntry | null {
    return Object.hasOwn(this.trackSettings, name) ? this.trackSettings[name] : null;
  }
}
