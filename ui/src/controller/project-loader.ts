import { translate } from '../i18n/translate';
import type { Cue } from '../model/cue';
import type { SavedTrackReference } from '../model/project-document';
import type { ImportResult } from '../storage/import-result';
import type { ImportedTrack } from '../storage/imported-track';
import type { ImportOptions, ProjectFile } from '../storage/project-file-store';
import type { TrackImportService } from '../storage/track-import-service';
import { ZipArchive } from '../storage/zip-archive';
import type { ConcurrencyLimiter } from './concurrency-limiter';
import { inCueOrder } from './cue-order';
import type { ProjectChanges } from './project-changes';
import type { ProjectFlowDeps } from './project-flow-deps';

const MISSING_NAMES_SHOWN = 5;
// The open's progress strip is painted about once a frame, not once a track.
const OPEN_PROGRESS_FRAME_MS = 16;

/** A project read from a file, with the cache references of the tracks that were not found. */
export interface LoadedProject {
  result: ImportResult;
  missingReferences: SavedTrackReference[];
}

export interface ProjectLoaderDeps extends ProjectFlowDeps {
  trackImportService: TrackImportService;
  changes: ProjectChanges;
  clearLibrary: () => Promise<void>;
  registerLibraryItem: (track: ImportedTrack) => void;
  /** The decodes' slots, shared with every other flow. */
  decodeLimiter: ConcurrencyLimiter;
  yieldForPaint: () => Promise<void>;
  /** Once the first cue's audio is decoded, a GO is rehearsed. */
  rehearseGoWhenReady: () => void;
}

/** Reads a project file as the platform reads it and puts the project in place of the open one. */
export class ProjectLoader {
  readonly #deps: ProjectLoaderDeps;

  constructor(deps: ProjectLoaderDeps) {
    this.#deps = deps;
  }

  importOptions(): ImportOptions {
    const store = this.#deps.desktop;
    return store ? { readCachedAudio: (hash, extension) => store.readCachedAudio(hash, extension) } : {};
  }

  /** A project file read as the platform reads it, noting which cache references were not found. */
  async read(file: ProjectFile): Promise<LoadedProject> {
    const { projectFileStore } = this.#deps;
    const options = this.importOptions();
    const readCachedAudio = options.readCachedAudio;
    if (!readCachedAudio) return { result: await projectFileStore.importProject(file, options), missingReferences: [] };
    // One entry per cache reference, in document order, true once its audio was read.
    const found: boolean[] = [];
    const result = await projectFileStore.importProject(file, {
      ...options,
      readCachedAudio: async (hash, extension) => {
        const slot = found.push(false) - 1;
        const bytes = await readCachedAudio(hash, extension);
        found[slot] = true;
        return bytes;
      },
    });
    const missingReferences = result.missingTracks.length > 0 ? await this.#missingReferences(file, found) : [];
    return { result, missingReferences };
  }

  /** The cache references whose audio was not found, read again from the file's document. */
  async #missingReferences(file: ProjectFile, found: boolean[]): Promise<SavedTrackReference[]> {
    try {
      const entries = await new ZipArchive().read(new Uint8Array(await file.arrayBuffer()));
      const sources = this.#deps.projects.readDocument(entries).tracks;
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
  async apply(result: ImportResult, missingReferences: SavedTrackReference[] = []): Promise<void> {
    const { state, desktop, changes, logger } = this.#deps;
    state.engine.stop();
    await this.#deps.clearLibrary();
    state.timeline = [];
    state.currentCueIndex = -1;
    state.trackSettings = result.trackSettings;
    state.projectName = result.name;
    state.projectColor = result.color;
    this.#deps.autosave.keptTrackReferences = desktop ? [...missingReferences] : [];
    if (!desktop) void changes.persistMeta();

    const total = result.files.length;
    let done = 0;
    const showProgress = (): void => {
      state.busyProgress = { label: translate('progress.opening', { done, total }), done, total };
    };
    try {
      if (total > 0) showProgress();
      const tracks: ImportedTrack[] = [];
      let paintedAt = performance.now();
      for (const file of result.files) {
        tracks.push(await this.#deps.trackImportService.persist(file));
        done += 1;
        // A paint per track kept a show of hundreds of cues off screen for many seconds.
        if (performance.now() - paintedAt >= OPEN_PROGRESS_FRAME_MS) {
          showProgress();
          await this.#deps.yieldForPaint();
          paintedAt = performance.now();
        }
      }
      // The decodes begin once the rows are on screen: each one that ended before the first
      // paint put off the rows of a show of hundreds.
      let rowsShown!: () => void;
      this.#deps.decodeLimiter.holdUntil(new Promise<void>((resolve) => (rowsShown = resolve)));
      try {
        this.#registerInCueOrder(tracks, result.timeline);
        // Only once every track is in the library, so no cue shows as missing on the way.
        state.timeline = result.timeline;
      } finally {
        void this.#deps.yieldForPaint().then(rowsShown, rowsShown);
      }
    } finally {
      state.busyProgress = null;
    }

    if (desktop) state.saveState = 'idle';
    else changes.persist();
    state.copyStatus();
    const missing = result.missingTracks;
    logger.info('Projeto carregado', {
      name: result.name,
      cues: result.timeline.length,
      tracks: total,
      missing: missing.length,
    });
    this.#deps.rehearseGoWhenReady();
    if (missing.length > 0) {
      const shown = missing.slice(0, MISSING_NAMES_SHOWN).join(', ');
      const names =
        missing.length > MISSING_NAMES_SHOWN
          ? translate('modal.missingTracksMore', { shown, count: missing.length - MISSING_NAMES_SHOWN })
          : shown;
      void this.#deps.dialogs.alert(translate('modal.missingTracksWarning', { names }));
    }
  }

  /** Registers the tracks so their decodes start in cue order; the library keeps the file's order. */
  #registerInCueOrder(tracks: ImportedTrack[], timeline: Cue[]): void {
    const { state } = this.#deps;
    const before = state.library.length;
    for (const track of inCueOrder(tracks, timeline)) this.#deps.registerLibraryItem(track);
    const position = new Map(tracks.map((track, index) => [track.key, index]));
    const added = state.library.slice(before).sort((a, b) => position.get(a.key)! - position.get(b.key)!);
    state.library = [...state.library.slice(0, before), ...added];
  }
}
