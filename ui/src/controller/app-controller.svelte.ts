import { flushSync } from 'svelte';
import type { AudioEngine } from '../audio/audio-engine';
import type { Logger } from '../logging/logger';
import { translate } from '../i18n/translate';
import type { Capabilities } from '../model/capabilities';
import type { Cue, TrackSettings } from '../model/cue';
import type { CueIds } from '../model/cue-ids';
import type { CuePolicy } from '../model/cue-policy';
import type { LibrarySearch } from '../model/library-search';
import type { PlaybackStatus } from '../model/playback-status';
import type { PlaybackRules } from '../model/playback-rules';
import type { PlaybackStore } from '../model/playback-store.svelte';
import type { ProjectCodec } from '../model/project-codec';
import type { CuePatch, TimelineEditor } from '../model/timeline-editor';
import type { TrackIdentity } from '../model/track-identity';
import type { ValidatorFactory } from '../model/validator-factory';
import type { ProjectFileStore } from '../storage/project-file-store';
import type { ProjectMetaStore } from '../storage/project-meta-store';
import type { TimelineStore } from '../storage/timeline-store';
import type { TrackImportService } from '../storage/track-import-service';
import type { TrackSettingsStore } from '../storage/track-settings-store';
import type { AppControllerOptions } from './app-controller-options';
import { AudioSettings } from './audio-settings.svelte';
import type { AudioOutputDevice } from './audio-output-device';
import type { BusyProgress } from './busy-progress';
import { ConcurrencyLimiter } from './concurrency-limiter';
import { ControllerStartUp } from './controller-start-up';
import { ControllerState } from './controller-state.svelte';
import { CueListEditor } from './cue-list-editor';
import { DesktopLinks } from './desktop-links.svelte';
import { DialogService } from './dialog-service.svelte';
import { LibraryPipeline } from './library-pipeline';
import type { LibraryItem } from './library-item';
import type { ModalRequest } from './modal-request';
import { OutputDeviceChoice } from './output-device-choice.svelte';
import type { OutputDevicePlatform, OutputMediaDevices } from './output-device-platform';
import { PreviewPlayer } from './preview-player.svelte';
import { ProjectAutosave } from './project-autosave.svelte';
import { ProjectChanges } from './project-changes';
import { ProjectCreation } from './project-creation.svelte';
import { ProjectExport } from './project-export';
import type { ProjectFlowDeps } from './project-flow-deps';
import { ProjectLoader } from './project-loader';
import { ProjectOpening } from './project-opening.svelte';
import { RecentProjects } from './recent-projects.svelte';
import { RestartGuard } from './restart-guard';
import type { RestartPreparation } from './restart-preparation';
import type { SaveState } from './save-state';
import type { AudioCacheInfo, DesktopProjectStore, RecentProject } from './services';
import { Transport } from './transport';

const DECODE_SLOTS = 4;
const DOWNLOAD_URL_LIFETIME_MS = 1000;
// A hidden or minimised window draws no frames; a long flow must not stall until it is shown.
const PAINT_WAIT_LIMIT_MS = 100;

export type { OutputMediaDevices };

async function paintedFrame(): Promise<void> {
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

function browserDownload(bytes: Uint8Array, fileName: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

/**
 * The one object the screens read and call. It is put together from collaborators, one
 * concern each, over one shared state object: the transport, the library pipeline, the
 * cue-list editor, the project flows with the desktop autosave, the output devices and the
 * guard an update's restart must pass. Its members hand on to them.
 */
export class AppController {
  static readonly AUDIO_OUTPUT_DEVICE_KEY = 'orvaneDesk.audioOutputDeviceId.v1';
  /** The project open now, for a page that comes back after its web process ended. */
  static readonly OPEN_PROJECT_KEY = 'orvaneDesk.openProject.v1';

  // ---- services (plain, set once) -----------------------------------------------------
  /** What the collaborators share. */
  readonly _state: ControllerState;
  readonly _outputs: OutputDeviceChoice;
  readonly _autosave: ProjectAutosave;
  readonly _changes: ProjectChanges;
  readonly _transport: Transport;
  readonly _editor: CueListEditor;
  readonly _audioSettings: AudioSettings;
  readonly _startUp: ControllerStartUp;
  readonly _pipeline: LibraryPipeline;
  /** One project flow at a time: a hand-over that arrives during an open waits for it. */
  readonly _projectFlows = new ConcurrencyLimiter(1);
  readonly _recent: RecentProjects;
  readonly _links: DesktopLinks;
  readonly _creation: ProjectCreation;
  readonly _export: ProjectExport;
  readonly _loader: ProjectLoader;
  readonly _opening: ProjectOpening;
  readonly _restartGuard: RestartGuard;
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

  // ---- the shared state, fronted -------------------------------------------------------
  /** The show's engine; a silent one stands in for it only while a GO is rehearsed. */
  get engine(): AudioEngine {
    return this._state.engine;
  }
  set engine(engine: AudioEngine) {
    this._state.engine = engine;
  }
  /** Deep: an item's fields change in place and the screens follow. */
  get library(): LibraryItem[] {
    return this._state.library;
  }
  set library(library: LibraryItem[]) {
    this._state.library = library;
  }
  /** The library's item for a cue's track, found without a walk through every item. */
  libraryItemByKey(key: string): LibraryItem | undefined {
    return this._state.libraryItemByKey(key);
  }
  /** Always replaced by a new list, never changed in place. */
  get timeline(): Cue[] {
    return this._state.timeline;
  }
  set timeline(timeline: Cue[]) {
    this._state.timeline = timeline;
  }
  get trackSettings(): TrackSettings {
    return this._state.trackSettings;
  }
  set trackSettings(settings: TrackSettings) {
    this._state.trackSettings = settings;
  }
  get projectName(): string {
    return this._state.projectName;
  }
  set projectName(name: string) {
    this._state.projectName = name;
  }
  get projectColor(): string {
    return this._state.projectColor;
  }
  set projectColor(color: string) {
    this._state.projectColor = color;
  }
  get saveState(): SaveState {
    return this._state.saveState;
  }
  set saveState(saveState: SaveState) {
    this._state.saveState = saveState;
  }
  get lastSavedAt(): Date | null {
    return this._state.lastSavedAt;
  }
  set lastSavedAt(at: Date | null) {
    this._state.lastSavedAt = at;
  }
  get busyProgress(): BusyProgress | null {
    return this._state.busyProgress;
  }
  set busyProgress(progress: BusyProgress | null) {
    this._state.busyProgress = progress;
  }
  get restartLocked(): boolean {
    return this._state.restartLocked;
  }
  set restartLocked(locked: boolean) {
    this._state.restartLocked = locked;
  }
  get showRecentProjects(): boolean {
    return this._state.showRecentProjects;
  }
  set showRecentProjects(shown: boolean) {
    this._state.showRecentProjects = shown;
  }

  // ---- the open project's file ---------------------------------------------------------
  get autosavePath(): string | null {
    return this._autosave.path;
  }
  set autosavePath(path: string | null) {
    this._autosave.path = path;
  }

  // ---- the output devices' state ------------------------------------------------------
  get audioOutputSupported(): boolean {
    return this._outputs.supported;
  }
  set audioOutputSupported(supported: boolean) {
    this._outputs.supported = supported;
  }
  get audioOutputDevices(): AudioOutputDevice[] {
    return this._outputs.devices;
  }
  set audioOutputDevices(devices: AudioOutputDevice[]) {
    this._outputs.devices = devices;
  }
  get audioOutputDeviceId(): string | null {
    return this._outputs.deviceId;
  }
  set audioOutputDeviceId(deviceId: string | null) {
    this._outputs.deviceId = deviceId;
  }
  get audioOutputPermissionDenied(): boolean {
    return this._outputs.permissionDenied;
  }
  set audioOutputPermissionDenied(denied: boolean) {
    this._outputs.permissionDenied = denied;
  }
  readonly audioOutputDeviceKey: string;
  readonly openProjectKey: string;
  readonly restartedAfterFault: boolean;

  // ---- screens ------------------------------------------------------------------------
  mainMenuOpen = $state(false);
  settingsOpen = $state(false);
  helpOpen = $state(false);
  hoverHint = $state<string | null>(null);
  desktopMode = $state(false);
  isDemo = $state(false);

  readonly #createAudioElement: () => HTMLAudioElement;
  readonly #yieldForPaint: () => Promise<void>;
  readonly #mediaDevices: () => OutputMediaDevices | null;
  readonly #offerDownload: (bytes: Uint8Array, fileName: string) => void;
  readonly #now: () => number;

  constructor(options: AppControllerOptions) {
    this.#createAudioElement = options.createAudioElement ?? (() => document.createElement('audio'));
    this.#yieldForPaint = options.yieldForPaint ?? paintedFrame;
    this.#mediaDevices =
      options.mediaDevices ?? (() => (globalThis.navigator?.mediaDevices as OutputMediaDevices | undefined) ?? null);
    this.#offerDownload = options.offerDownload ?? browserDownload;
    this.#now = options.now ?? (() => performance.now());
    this.capabilities = options.capabilities;
    this.audioOutputDeviceKey = (options.preferencePrefix ?? '') + AppController.AUDIO_OUTPUT_DEVICE_KEY;
    this.openProjectKey = (options.preferencePrefix ?? '') + AppController.OPEN_PROJECT_KEY;
    this.restartedAfterFault = Boolean(options.restartedAfterFault);

    this._state = new ControllerState(options.engine, options.playbackStore);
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
    this._outputs = new OutputDeviceChoice({
      state: this._state,
      logger: this.logger,
      dialogs: this.dialogs,
      platform: this.outputDevices,
      storageKey: this.audioOutputDeviceKey,
      mediaDevices: () => this._mediaDevices(),
    });
    this._autosave = new ProjectAutosave({
      state: this._state,
      logger: this.logger,
      dialogs: this.dialogs,
      projectFileStore: this.projectFileStore,
      desktop: this.desktopProjectStore,
      openProjectKey: this.openProjectKey,
      cutOffImports: () => this._pipeline.cutOffImports(),
      cacheLibraryItem: (item, bytes) => this._pipeline.cache(item, bytes),
    });
    this._changes = new ProjectChanges({
      state: this._state,
      capabilities: this.capabilities,
      savesToFile: this.desktopProjectStore !== undefined,
      timelineStore: this.timelineStore,
      trackSettingsStore: this.trackSettingsStore,
      projectMetaStore: this.projectMetaStore,
      scheduleAutosave: () => this._scheduleAutosave(),
    });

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
    this._transport = new Transport({
      state: this._state,
      logger: this.logger,
      rules: this.rules,
      preview: this.preview,
      makeRehearsalEngine: this.makeRehearsalEngine,
    });
    this._editor = new CueListEditor({
      state: this._state,
      dialogs: this.dialogs,
      cuePolicy: this.cuePolicy,
      cueIds: this.cueIds,
      timelineEditor: this.timelineEditor,
      changes: this._changes,
      now: () => this._now(),
    });
    this._audioSettings = new AudioSettings(this._state, this.preview);
    this._pipeline = new LibraryPipeline({
      state: this._state,
      logger: this.logger,
      trackImportService: this.trackImportService,
      tracks: this.tracks,
      desktop: this.desktopProjectStore,
      preview: this.preview,
      changes: this._changes,
      decodeLimiter: this.decodeLimiter,
      allowed: (flag) => this._allowed(flag),
      yieldForPaint: () => this._yieldForPaint(),
      createAudioElement: () => this._createAudioElement(),
      dropWaitingStart: () => this._transport.dropWaitingStart(),
    });
    this._startUp = new ControllerStartUp({
      state: this._state,
      logger: this.logger,
      dialogs: this.dialogs,
      desktop: this.desktopProjectStore,
      isIOS: this.isIOS,
      desktopMode: () => this.desktopMode,
      isDemo: () => this.isDemo,
      restartedAfterFault: this.restartedAfterFault,
      timelineStore: this.timelineStore,
      trackSettingsStore: this.trackSettingsStore,
      projectMetaStore: this.projectMetaStore,
      transport: this._transport,
      audioSettings: this._audioSettings,
      outputs: this._outputs,
      autosave: this._autosave,
      loadRecentProjects: () => this._loadRecentProjects(),
      openFilePath: (path) => this.openFilePath(path),
      restorePersistedTracks: () => this._pipeline.restorePersisted(),
      loadDemoExample: () => this._loadDemoExample(),
    });
    this._recent = new RecentProjects({
      state: this._state,
      desktop: this.desktopProjectStore,
      openPath: () => this.autosavePath,
    });
    this._links = new DesktopLinks(this.desktopProjectStore, this.logger);
    const flow: ProjectFlowDeps = {
      state: this._state,
      logger: this.logger,
      dialogs: this.dialogs,
      projectFileStore: this.projectFileStore,
      projects: this.projects,
      desktop: this.desktopProjectStore,
      autosave: this._autosave,
    };
    this._creation = new ProjectCreation({
      ...flow,
      validators: this.validators,
      trackImportService: this.trackImportService,
      changes: this._changes,
      flows: this._projectFlows,
      allowed: (flag) => this._allowed(flag),
      clearLibrary: () => this._pipeline.clear(),
      registerLibraryItem: (track) => this._pipeline.register(track),
      addToTimeline: (item) => this.addToTimeline(item),
      updateCueSettings: (cueId, patch) => this.updateCueSettings(cueId, patch),
    });
    this._export = new ProjectExport({
      ...flow,
      mayExport: () => this._allowed('saveOrExportProject'),
      offerDownload: (bytes, fileName) => this._offerDownload(bytes, fileName),
    });
    this._loader = new ProjectLoader({
      ...flow,
      trackImportService: this.trackImportService,
      changes: this._changes,
      clearLibrary: () => this._pipeline.clear(),
      registerLibraryItem: (track) => this._pipeline.register(track),
      decodeLimiter: this.decodeLimiter,
      yieldForPaint: () => this._yieldForPaint(),
      rehearseGoWhenReady: () => this._transport.rehearseGoWhenReady(),
    });
    this._opening = new ProjectOpening({
      ...flow,
      loader: this._loader,
      flows: this._projectFlows,
      allowed: (flag) => this._allowed(flag),
      showLoadingIndicator: (label) => this._showLoadingIndicator(label),
    });
    this._restartGuard = new RestartGuard({
      state: this._state,
      savesToFile: this.desktopProjectStore !== undefined,
      previewPlaying: () => this.previewPlaying,
      dialogOpen: () => this.newProjectModalOpen || Boolean(this.appModal),
      projectFlowRunning: () => this._projectFlows.active > 0,
      flushPendingAutosave: () => this._autosave.flushPending(),
    });
  }

  // ---- the playback store, fronted ----------------------------------------------------

  get currentCueIndex(): number {
    return this._state.currentCueIndex;
  }

  set currentCueIndex(index: number) {
    this._state.currentCueIndex = index;
  }

  /** Whether `index` is the current cue's position, waking its reader only when that changes. */
  isCurrentCue(index: number): boolean {
    return this._state.isCurrentCue(index);
  }

  get playbackStatus(): PlaybackStatus {
    return this._state.playbackStatus;
  }

  set playbackStatus(status: PlaybackStatus) {
    this._state.playbackStatus = status;
  }

  // ---- getters ------------------------------------------------------------------------

  get appModal(): ModalRequest | null {
    return this.dialogs.current;
  }

  /** A paused cue does not change it: it names the following cue, though Space would resume. */
  get nextCue(): Cue | null {
    return this._transport.nextCue;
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

  init(): Promise<void> {
    return this._startUp.run();
  }

  // ---- audio settings -----------------------------------------------------------------

  get fadeMs(): number {
    return this._audioSettings.fadeMs;
  }
  set fadeMs(ms: number) {
    this._audioSettings.fadeMs = ms;
  }
  get autoLevelEnabled(): boolean {
    return this._audioSettings.autoLevelEnabled;
  }
  set autoLevelEnabled(on: boolean) {
    this._audioSettings.autoLevelEnabled = on;
  }
  get masterVolumePct(): number {
    return this._audioSettings.masterVolumePct;
  }
  set masterVolumePct(pct: number) {
    this._audioSettings.masterVolumePct = pct;
  }

  setFadeMs(ms: number): void {
    this._audioSettings.setFadeMs(ms);
  }

  setAutoLevelEnabled(on: boolean): void {
    this._audioSettings.setAutoLevelEnabled(on);
  }

  setMasterVolumePct(pct: number): void {
    this._audioSettings.setMasterVolumePct(pct);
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
    // The strip is drawn in the work screen's header: over the start screen no paint shows
    // it, and at launch the web view's next frame can be 100 ms away, long after the read.
    if (this._state.showRecentProjects) return;
    await this._yieldForPaint();
  }

  /** Puts every pending change on screen before a long flow goes on. */
  _yieldForPaint(): Promise<void> {
    return this.#yieldForPaint();
  }

  /** The page's monotonic clock, in milliseconds. */
  _now(): number {
    return this.#now();
  }

  /** The audio elements of the preview and of the duration probes. */
  protected _createAudioElement(): HTMLAudioElement {
    return this.#createAudioElement();
  }

  /** Where the output devices are listed and the permission asked. */
  protected _mediaDevices(): OutputMediaDevices | null {
    return this.outputDevices ?? this.#mediaDevices();
  }

  // ---- transport ----------------------------------------------------------------------

  /** A Space press through the show's keys, which the screen sets; else the rehearsal calls `onSpace`. */
  get goRehearsalPress(): (() => void) | null {
    return this._transport.goRehearsalPress;
  }
  set goRehearsalPress(press: (() => void) | null) {
    this._transport.goRehearsalPress = press;
  }

  /** Starts the cue at `index`; with the audio decoded, `play` runs before this returns. */
  playCueAt(index: number): Promise<void> {
    return this._transport.playCueAt(index);
  }

  /** Presses GO once on a silent engine of its own, so the first real GO runs warm. */
  rehearseGo(): void {
    this._transport.rehearseGo();
  }

  onSpace(): void {
    this._transport.onSpace();
  }

  onShiftSpace(): void {
    this._transport.onShiftSpace();
  }

  /** Works while an update installs too: it only ever quietens the show. */
  onEscape(): void {
    this._transport.onEscape();
  }

  onProgressBarClick(fraction: number): void {
    this._transport.onProgressBarClick(fraction);
  }

  // ---- autosave -----------------------------------------------------------------------

  protected _scheduleAutosave(): void {
    this._autosave.schedule();
  }

  /**
   * Called by the shell when the operator closes the window: the edits of the last 500 ms
   * and the tracks of a running import reach the file, and every write already under way has
   * landed, before the window goes.
   */
  flushBeforeClose(): Promise<void> {
    return this._autosave.flushBeforeClose();
  }

  // ---- the new-project dialog ---------------------------------------------------------

  get newProjectModalOpen(): boolean {
    return this._creation.modalOpen;
  }
  set newProjectModalOpen(open: boolean) {
    this._creation.modalOpen = open;
  }
  get newProjectWarning(): string {
    return this._creation.warning;
  }
  set newProjectWarning(warning: string) {
    this._creation.warning = warning;
  }
  get newProjectName(): string {
    return this._creation.name;
  }
  set newProjectName(name: string) {
    this._creation.name = name;
  }
  get newProjectNameError(): boolean {
    return this._creation.nameError;
  }
  set newProjectNameError(error: boolean) {
    this._creation.nameError = error;
  }
  get newProjectColor(): string {
    return this._creation.color;
  }
  set newProjectColor(color: string) {
    this._creation.color = color;
  }
  /** True from a Create until its flow has ended: a second Create meanwhile does nothing. */
  get creatingProject(): boolean {
    return this._creation.creating;
  }
  set creatingProject(creating: boolean) {
    this._creation.creating = creating;
  }

  openNewProjectModal(): void {
    this._creation.openModal();
  }

  closeNewProjectModal(): void {
    this._creation.closeModal();
  }

  confirmNewProject(): Promise<void> {
    return this._creation.confirm();
  }

  materializeExampleProject(): Promise<void> {
    return this._creation.materializeExample();
  }

  // ---- the web demo's example ---------------------------------------------------------

  get demoExampleFailed(): boolean {
    return this._opening.demoExampleFailed;
  }
  set demoExampleFailed(failed: boolean) {
    this._opening.demoExampleFailed = failed;
  }

  protected _loadDemoExample(): Promise<void> {
    return this._opening.loadDemoExample();
  }

  async retryDemoExample(): Promise<void> {
    if (!this.isDemo) return;
    await this._loadDemoExample();
  }

  // ---- saving and exporting -----------------------------------------------------------

  handleSaveProject(): Promise<{ ok: boolean }> {
    return this._export.save();
  }

  handleCompleteExport(): Promise<{ ok: boolean }> {
    return this._export.completeExport();
  }

  /** Hands the browser the bytes as a download of that name. */
  protected _offerDownload(bytes: Uint8Array, fileName: string): void {
    this.#offerDownload(bytes, fileName);
  }

  // ---- opening ------------------------------------------------------------------------

  /** The recent entry being opened, until the work screen shows; other clicks meanwhile do nothing. */
  get openingRecentPath(): string | null {
    return this._opening.openingRecentPath;
  }
  set openingRecentPath(path: string | null) {
    this._opening.openingRecentPath = path;
  }

  /** Opens a project file handed over by the shell or picked in a dialog. */
  openFilePath(path: string): Promise<void> {
    return this._opening.openFilePath(path);
  }

  openRecentProject(entry: RecentProject): Promise<void> {
    return this._opening.openRecent(entry);
  }

  openProjectFromDialog(): Promise<void> {
    return this._opening.openFromDialog();
  }

  importCompleteExport(path: string): Promise<void> {
    return this._opening.importCompleteExport(path);
  }

  handleOpenProjectFile(file: File): Promise<void> {
    return this._opening.openProjectFile(file);
  }

  // ---- the start screen and the recent list -------------------------------------------

  get recentProjects(): RecentProject[] {
    return this._recent.list;
  }
  set recentProjects(list: RecentProject[]) {
    this._recent.list = list;
  }
  get recentProjectsMissing(): Set<string> {
    return this._recent.missing;
  }
  set recentProjectsMissing(missing: Set<string>) {
    this._recent.missing = missing;
  }

  openRecentProjectsScreen(): void {
    this._recent.openScreen();
  }

  closeRecentProjects(): void {
    this._recent.close();
  }

  protected _loadRecentProjects(): Promise<void> {
    return this._recent.load();
  }

  removeRecentEntry(path: string): Promise<void> {
    return this._recent.remove(path);
  }

  revealRecentEntryInFileExplorer(path: string): Promise<void> {
    return this._recent.reveal(path);
  }

  // ---- the audio cache and links ------------------------------------------------------

  get audioCacheInfo(): AudioCacheInfo | null {
    return this._links.audioCacheInfo;
  }
  set audioCacheInfo(info: AudioCacheInfo | null) {
    this._links.audioCacheInfo = info;
  }

  loadAudioCacheInfo(): Promise<void> {
    return this._links.loadAudioCacheInfo();
  }

  openAudioCacheFolder(): Promise<void> {
    return this._links.openAudioCacheFolder();
  }

  /** In the browser kinds the help panel uses ordinary links instead. */
  openExternalUrl(url: string): Promise<void> {
    return this._links.openExternalUrl(url);
  }

  // ---- output devices -----------------------------------------------------------------

  /** The chosen device while the list, known and not empty, lacks it; its name as last listed. */
  get audioOutputDeviceAbsent(): AudioOutputDevice | null {
    return this._outputs.absent;
  }

  loadAudioOutputDevices(): Promise<void> {
    return this._outputs.load();
  }

  /** A microphone permission, given up at once: it is what makes the web view reveal device names. */
  requestAudioOutputPermission(): Promise<void> {
    return this._outputs.requestPermission();
  }

  /** Null is the system default. The choice stays selected and stored even when the switch fails. */
  setAudioOutputDevice(deviceId: string | null): Promise<void> {
    return this._outputs.choose(deviceId);
  }

  restartAudio(): void {
    this._outputs.restartAudio();
  }

  // ---- the restart guard --------------------------------------------------------------

  prepareForRestart(): Promise<RestartPreparation> {
    return this._restartGuard.prepare();
  }

  releaseRestartLock(): void {
    this._restartGuard.release();
  }
  // ---- the audio library --------------------------------------------------------------

  /** Imports the audio files among those picked; the strip counts finished decodes. */
  handleImportFiles(files: Iterable<File> | ArrayLike<File> | null | undefined): Promise<void> {
    return this._pipeline.importFiles(files);
  }

  /** The item's waveform peaks, computed once; null while there is no decoded audio. */
  ensurePeaks(item: LibraryItem): Promise<number[] | null> {
    return this._pipeline.ensurePeaks(item);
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
    this._editor.add(item);
  }

  removeFromTimeline(cueId: string): void {
    this._editor.remove(cueId);
  }

  confirmRemoveFromTimeline(cueId: string, cueName: string): Promise<void> {
    return this._editor.confirmRemove(cueId, cueName);
  }

  /** Merges the patch into the cue; its trims become the ones the next cue of its track starts with. */
  updateCueSettings(cueId: string, patch: CuePatch): void {
    this._editor.update(cueId, patch);
  }

  reorderTimeline(movedId: string, targetId: string): void {
    this._editor.reorder(movedId, targetId);
  }

  /** Replays the sounding cue from the trim point being dragged, at most once per 90 ms. */
  liveSeekWhileDragging(...drag: Parameters<CueListEditor['liveSeekWhileDragging']>): void {
    this._editor.liveSeekWhileDragging(...drag);
  }

  setProjectName(name: string): void {
    this.projectName = name;
    void this._changes.persistMeta();
  }

  setProjectColor(color: string): void {
    this.projectColor = color;
    void this._changes.persistMeta();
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
}
