import { translate } from '../i18n/translate';
import type { Logger } from '../logging/logger';
import type { Capabilities } from '../model/capabilities';
import type { TrackIdentity } from '../model/track-identity';
import type { ImportedTrack } from '../storage/imported-track';
import type { TrackImportService } from '../storage/track-import-service';
import { computePeaks } from './compute-peaks';
import type { ConcurrencyLimiter } from './concurrency-limiter';
import type { ControllerState } from './controller-state.svelte';
import { DurationProbes } from './duration-probes';
import { errorText } from './error-text';
import type { LibraryItem } from './library-item';
import { LibraryReplacedError } from './library-replaced-error';
import { PEAK_COUNT } from './peak-count';
import type { PreviewPlayer } from './preview-player.svelte';
import type { ProjectChanges } from './project-changes';
import type { DesktopProjectStore } from './services';
import { DeferredFile, fileOf } from '../storage/file-bytes';

const noop = (): void => {};

/**
 * A track's length is probed on a media element only when its decode has not given it this
 * long after starting. A media element costs the web view's main thread tens of milliseconds
 * to set up (40–60 ms each in WebKitGTK), and a short track's decode brings its length sooner
 * than a probe would: probing every track of a show of hundreds held the page, and every GO
 * pressed meanwhile, for minutes.
 */
export const PROBE_LONG_DECODE_MS = 300;

export interface LibraryPipelineDeps {
  state: ControllerState;
  logger: Logger;
  trackImportService: TrackImportService;
  tracks: TrackIdentity;
  /** Present only on the desktop, whose audio cache takes every track's bytes. */
  desktop: DesktopProjectStore | undefined;
  preview: PreviewPlayer;
  changes: ProjectChanges;
  /** A few decodes at a time. */
  decodeLimiter: ConcurrencyLimiter;
  /** False, and the refusal is shown, where the run-time kind does not offer the feature. */
  allowed: (flag: keyof Capabilities) => boolean;
  yieldForPaint: () => Promise<void>;
  createAudioElement: () => HTMLAudioElement;
  /** A replaced library drops a start still waiting for one of its tracks. */
  dropWaitingStart: () => void;
}

/** The audio library's tracks from file to sound: imports, their decodes, the audio cache and the waveform peaks. */
export class LibraryPipeline {
  /** Raised whenever the library is replaced: the old library's decodes are then dropped. */
  #libraryEpoch = 0;
  /** Raised when a project switch or the close cuts the running imports off. */
  #importGeneration = 0;
  /** Imports of the open project still registering or decoding, each by the step that shows its progress. */
  readonly #importsUnderway = new Set<() => void>();
  readonly #probes: DurationProbes;
  /** The object URLs made of this library's files, revoked when it is cleared. */
  readonly #objectUrls = new Set<string>();

  readonly #deps: LibraryPipelineDeps;

  constructor(deps: LibraryPipelineDeps) {
    this.#deps = deps;
    this.#probes = new DurationProbes(deps.createAudioElement);
  }

  /** Imports the audio files among those picked; the strip counts finished decodes. */
  async importFiles(files: Iterable<File> | ArrayLike<File> | null | undefined): Promise<void> {
    const { state, logger, trackImportService } = this.#deps;
    if (state.restartLocked) return;
    if (!this.#deps.allowed('importAudio')) return;

    const known = new Set(state.library.map((item) => item.key));
    const fresh: File[] = [];
    for (const file of trackImportService.filterAudioFiles(files)) {
      const key = this.#deps.tracks.trackKey(file.name, file.size);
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
    const generation = this.#importGeneration;
    const current = (): boolean => generation === this.#importGeneration;
    let shown: ControllerState['busyProgress'] = null;
    const showProgress = (): void => {
      if (!current()) return;
      shown = { label: translate('progress.importing', { done, total }), done, total };
      state.busyProgress = shown;
    };
    const countOne = (): void => {
      done += 1;
      showProgress();
    };
    showProgress();

    const decodes: Promise<void>[] = [];
    let failed = 0;
    this.#importsUnderway.add(showProgress);
    try {
      for (const file of fresh) {
        if (!current()) break;
        let track: ImportedTrack;
        try {
          track = await trackImportService.persist(file);
        } catch (error) {
          logger.error('Falha ao importar arquivo de áudio', { name: file.name, error: errorText(error) });
          failed += 1;
          countOne();
          continue;
        }
        if (!current()) break;
        this.register(track);
        const item = state.libraryItemByKey(track.key);
        decodes.push((item ? item.decodePromise : Promise.resolve()).then(countOne, countOne));
        await this.#deps.yieldForPaint();
      }
      await Promise.all(decodes);
      logger.info('Importação de áudio concluída', { imported: total - failed, failed });
    } finally {
      if (current()) {
        this.#importsUnderway.delete(showProgress);
        // Another import still running shows its own count instead.
        const other = [...this.#importsUnderway].pop();
        if (other) other();
        else state.busyProgress = null;
      } else if (state.busyProgress === shown) {
        // Cut off by a flow that put up no strip of its own: ours must not outlive the import.
        state.busyProgress = null;
      }
    }
    if (current()) this.#deps.changes.persist();
  }

  /** Drops the rest of every running import; answers whether one was running. */
  cutOffImports(): boolean {
    const running = this.#importsUnderway.size > 0;
    this.#importGeneration += 1;
    this.#importsUnderway.clear();
    return running;
  }

  /** Adds one track and queues its decode (and, should the decode run long, a probe of its length); returns at once. */
  register(track: ImportedTrack): void {
    const { state } = this.#deps;
    if (state.libraryItemByKey(track.key)) return;

    // The chain starts only once the limiter grants a slot, by which time `item` is set.
    let item!: LibraryItem;
    const epoch = this.#libraryEpoch;
    const decode = this.#deps.decodeLimiter.runQueued(() => this.#decode(item, epoch));
    const decodePromise = decode.result;
    // Readers attach their own handlers; an unread failure is already logged.
    decodePromise.catch(noop);
    const made = this.#objectUrls;
    let url: string | null = null;

    state.library.push({
      key: track.key,
      blob: track.blob,
      // Made when first read (a preview, a probe): each costs the page a good part of a
      // millisecond, and making them all held a show of hundreds off screen.
      get url(): string {
        if (url === null) {
          url = URL.createObjectURL(fileOf(track.blob));
          made.add(url);
        }
        return url;
      },
      name: track.name,
      size: track.size,
      duration: null,
      buffer: null,
      peaks: null,
      status: 'decoding',
      decodePromise,
      hurryDecode: decode.hurry,
    });
    state.libraryItemAppended(track.key);
    // The library's own (observable) record: changes made through it reach the screens.
    item = state.library[state.library.length - 1];
  }

  /** Of a library replaced since `epoch`, a decode not begun never begins and a finished one is not kept. */
  async #decode(item: LibraryItem, epoch: number): Promise<AudioBuffer> {
    const replaced = (): boolean => epoch !== this.#libraryEpoch;
    // Its slot goes at once to the next show's tracks.
    if (replaced()) throw new LibraryReplacedError();
    // Cleared when the decode ends, however it ends.
    const longDecode = setTimeout(() => {
      if (!replaced()) this.#probes.probe(item);
    }, PROBE_LONG_DECODE_MS);
    try {
      // A project's track gives the bytes it holds; a file from disk reads them.
      const bytes = await item.blob.arrayBuffer();
      if (replaced()) throw new LibraryReplacedError();
      await this.cache(item, bytes);
      // The decode takes the bytes over, so it comes only after the cache has written them.
      if (replaced()) throw new LibraryReplacedError();
      const buffer = await this.#deps.state.engine.decode(bytes);
      if (replaced()) throw new LibraryReplacedError();
      item.buffer = buffer;
      item.status = 'ready';
      if (item.duration === null) item.duration = buffer.duration;
      return buffer;
    } catch (error) {
      // Nobody sees the item of a replaced library any more.
      if (error instanceof LibraryReplacedError) throw error;
      item.status = 'error';
      this.#deps.logger.error('Falha ao decodificar áudio', { name: item.name, error: errorText(error) });
      throw error;
    } finally {
      clearTimeout(longDecode);
    }
  }

  /** Copies the item's bytes into the desktop's audio cache; a failure stays on the item, for the next save to retry. */
  async cache(item: LibraryItem, bytes: ArrayBuffer): Promise<boolean> {
    const desktop = this.#deps.desktop;
    if (!desktop) return false;
    // Bytes read from the cache by their hash are in it already: hashing them and looking for
    // them again, track by track, kept an opened show of hundreds busy a second longer.
    const cachedAs = item.blob instanceof DeferredFile ? item.blob.cacheHash : null;
    if (cachedAs !== null) {
      item.audioHash = cachedAs;
      delete item.cacheFailure;
      return true;
    }
    try {
      const fileName = item.blob.name || `${item.name}.bin`;
      const cached = await desktop.cacheAudio(bytes, this.#deps.tracks.fileExtension(fileName), item.name);
      item.audioHash = cached.hash;
      delete item.cacheFailure;
      return true;
    } catch (error) {
      item.cacheFailure = error;
      this.#deps.logger.error('Falha ao adicionar áudio ao cache deduplicado', { name: item.name, error: errorText(error) });
      return false;
    }
  }

  /** Registers again every track the browser track store kept. */
  async restorePersisted(): Promise<void> {
    let kept: ImportedTrack[];
    try {
      kept = await this.#deps.trackImportService.loadPersisted();
    } catch (error) {
      this.#deps.logger.error('Falha ao restaurar as faixas salvas no navegador', { error: errorText(error) });
      return;
    }
    for (const track of kept) this.register(track);
  }

  /**
   * The removed items' decodes are dropped: a queued one never starts, a running one keeps
   * its slot to its end and its audio is thrown away. A start still waiting for one of them
   * is dropped as a later start would drop it.
   */
  async clear(): Promise<void> {
    const { state } = this.#deps;
    this.#libraryEpoch += 1;
    this.#deps.dropWaitingStart();
    this.#deps.preview.reset();
    for (const url of this.#objectUrls) URL.revokeObjectURL(url);
    this.#objectUrls.clear();
    state.library = [];
    try {
      await this.#deps.trackImportService.clearAll();
    } catch (error) {
      this.#deps.logger.error('Falha ao limpar as faixas salvas no navegador', { error: errorText(error) });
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
}
