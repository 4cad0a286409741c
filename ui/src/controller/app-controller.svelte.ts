import type { AudioOutputDevice } from './audio-output-device';
import { ConcurrencyLimiter } from './concurrency-limiter';
import { ControllerCore } from './controller-core.svelte';
import { DesktopLinks } from './desktop-links.svelte';
import type { OutputMediaDevices } from './output-device-platform';
import { ProjectCreation } from './project-creation.svelte';
import { ProjectExport } from './project-export';
import { ProjectLoader } from './project-loader';
import { ProjectOpening } from './project-opening.svelte';
import { RecentProjects } from './recent-projects.svelte';
import { RestartGuard } from './restart-guard';
import type { RestartPreparation } from './restart-preparation';
import type { AudioCacheInfo, RecentProject } from './services';

const DOWNLOAD_URL_LIFETIME_MS = 1000;

export type { OutputMediaDevices };

/**
 * The one object the screens read and call: the core's state and editing, plus the
 * transport and its keys, every project flow with the desktop autosave, the output devices
 * and the guard an update's restart must pass.
 */
export class AppController extends ControllerCore {
  /** One project flow at a time: a hand-over that arrives during an open waits for it. */
  readonly _projectFlows = new ConcurrencyLimiter(1);
  readonly _recent = new RecentProjects({
    state: this._state,
    desktop: this.desktopProjectStore,
    openPath: () => this.autosavePath,
  });
  readonly _links = new DesktopLinks(this.desktopProjectStore, this.logger);
  readonly _creation = new ProjectCreation({
    state: this._state,
    logger: this.logger,
    dialogs: this.dialogs,
    validators: this.validators,
    projects: this.projects,
    trackImportService: this.trackImportService,
    desktop: this.desktopProjectStore,
    autosave: this._autosave,
    changes: this._changes,
    flows: this._projectFlows,
    allowed: (flag) => this._allowed(flag),
    clearLibrary: () => this._pipeline.clear(),
    registerLibraryItem: (track) => this._pipeline.register(track),
    addToTimeline: (item) => this.addToTimeline(item),
    updateCueSettings: (cueId, patch) => this.updateCueSettings(cueId, patch),
  });
  readonly _export = new ProjectExport({
    state: this._state,
    logger: this.logger,
    dialogs: this.dialogs,
    projectFileStore: this.projectFileStore,
    projects: this.projects,
    desktop: this.desktopProjectStore,
    autosave: this._autosave,
    mayExport: () => this._allowed('saveOrExportProject'),
    offerDownload: (bytes, fileName) => this._offerDownload(bytes, fileName),
  });
  readonly _loader = new ProjectLoader({
    state: this._state,
    logger: this.logger,
    dialogs: this.dialogs,
    projectFileStore: this.projectFileStore,
    trackImportService: this.trackImportService,
    projects: this.projects,
    desktop: this.desktopProjectStore,
    autosave: this._autosave,
    changes: this._changes,
    clearLibrary: () => this._pipeline.clear(),
    registerLibraryItem: (track) => this._pipeline.register(track),
    yieldForPaint: () => this._yieldForPaint(),
    rehearseGoWhenReady: () => this._transport.rehearseGoWhenReady(),
  });
  readonly _opening = new ProjectOpening({
    state: this._state,
    logger: this.logger,
    dialogs: this.dialogs,
    projectFileStore: this.projectFileStore,
    projects: this.projects,
    desktop: this.desktopProjectStore,
    autosave: this._autosave,
    loader: this._loader,
    flows: this._projectFlows,
    allowed: (flag) => this._allowed(flag),
    showLoadingIndicator: (label) => this._showLoadingIndicator(label),
  });
  readonly _restartGuard = new RestartGuard({
    state: this._state,
    savesToFile: this.desktopProjectStore !== undefined,
    previewPlaying: () => this.previewPlaying,
    dialogOpen: () => this.newProjectModalOpen || Boolean(this.appModal),
    flushPendingAutosave: () => this._autosave.flushPending(),
  });

  // ---- transport ----------------------------------------------------------------------

  /** A Space press through the show's keys, which the screen sets; else the rehearsal calls `onSpace`. */
  get goRehearsalPress(): (() => void) | null {
    return this._transport.goRehearsalPress;
  }
  set goRehearsalPress(press: (() => void) | null) {
    this._transport.goRehearsalPress = press;
  }

  /** Starts the cue at `index`; with the audio decoded, `play` runs before this returns. */
  override playCueAt(index: number): Promise<void> {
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

  protected override _scheduleAutosave(): void {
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

  protected override _loadDemoExample(): Promise<void> {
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
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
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
  override openFilePath(path: string): Promise<void> {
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

  protected override _loadRecentProjects(): Promise<void> {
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
}
