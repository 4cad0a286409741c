import { describeError } from '../i18n/describe-error';
import { translate } from '../i18n/translate';
import type { Logger } from '../logging/logger';
import { AppErrors } from '../model/app-errors';
import type { SavedTrackReference } from '../model/project-document';
import type { ProjectFileStore } from '../storage/project-file-store';
import type { ControllerState } from './controller-state.svelte';
import type { DialogService } from './dialog-service.svelte';
import type { LibraryItem } from './library-item';
import type { DesktopProjectStore } from './services';

const AUTOSAVE_DELAY_MS = 500;
// The shell lets the window go 3 s after the close at the latest: a write still waiting for
// decodes by then writes what it has, with time left to land.
const CLOSE_DECODE_WAIT_MS = 2000;

const noop = (): void => {};

function referenceKey(reference: SavedTrackReference): string {
  return `${'hash' in reference ? reference.hash : ''}\u0000${reference.originalFileName}`;
}

export interface ProjectAutosaveDeps {
  state: ControllerState;
  logger: Logger;
  dialogs: DialogService;
  projectFileStore: ProjectFileStore;
  /** Absent in the browser kinds, which have no project file to write. */
  desktop: DesktopProjectStore | undefined;
  /** Where the open project's path is kept for a page that comes back after its web process ended. */
  openProjectKey: string;
  /** Drops the rest of every running import; answers whether one was running. */
  cutOffImports: () => boolean;
  /** Copies a track's bytes into the audio cache; false when the cache did not take them. */
  cacheLibraryItem: (item: LibraryItem, bytes: ArrayBuffer) => Promise<boolean>;
}

/**
 * The desktop's writes of the open project to its file: 500 ms after the latest change, in
 * the order they were started, never while a project switch has the state half replaced, and
 * all of them landed before the window closes.
 */
export class ProjectAutosave {
  #path = $state<string | null>(null);
  #timer: ReturnType<typeof setTimeout> | undefined = undefined;
  #failureAlerted = false;
  /**
   * The references of tracks that were missing when the project was opened. They are written
   * after the library's own, so a show opened without its audio cache keeps pointing at that
   * audio until a track of the same file name and hash takes their place.
   */
  keptTrackReferences: SavedTrackReference[] = [];
  /** True while a project flow replaces the state; an autosave then waits for it to end. */
  #switching = false;
  #deferred = false;
  /** Settles when the project being switched in is whole again. */
  #switchSettled: Promise<void> = Promise.resolve();
  #settleSwitch: () => void = noop;
  /** Raised at every change that arms the autosave, so a write can tell whether it holds the latest. */
  #changes = 0;
  /** Raised whenever the project is replaced, so a write that waited can tell. */
  #projectEpoch = 0;
  /** Writes of the project file land in the order they were started. */
  #lastWrite: Promise<unknown> = Promise.resolve();
  /** Every autosave under way, from its wait for decodes to its write. */
  readonly #underway = new Set<Promise<boolean>>();
  /** Settles once the close no longer lets a write wait for decodes. */
  #endDecodeWait: () => void = noop;
  readonly #decodeWaitLimit = new Promise<void>((resolve) => (this.#endDecodeWait = resolve));

  readonly #deps: ProjectAutosaveDeps;

  constructor(deps: ProjectAutosaveDeps) {
    this.#deps = deps;
  }

  /** The open project's file; kept for a page that comes back after its web process ended. */
  get path(): string | null {
    return this.#path;
  }

  set path(path: string | null) {
    this.#path = path;
    try {
      if (path) localStorage.setItem(this.#deps.openProjectKey, path);
      else localStorage.removeItem(this.#deps.openProjectKey);
    } catch {
      // Without storage a restarted page only comes back on the start screen.
    }
  }

  /** The project the page had open before its web process ended, or null. */
  openBeforeRestart(): string | null {
    try {
      return localStorage.getItem(this.#deps.openProjectKey) || null;
    } catch {
      return null;
    }
  }

  /** Pushes the write back to 500 ms after the latest change. */
  schedule(): void {
    if (!this.path) return;
    this.#changes += 1;
    if (this.#timer !== undefined) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => {
      void this.writeNow();
    }, AUTOSAVE_DELAY_MS);
  }

  /**
   * Writes whenever an autosave was armed since the last flush, so it also retries a failed
   * one; `importing` writes too, for the tracks an import has registered so far.
   */
  async flushPending(importing = false): Promise<void> {
    // An edit made while the write was landing armed the autosave again: it is written too,
    // before a switch, a close or a restart goes on.
    while (this.#timer !== undefined || importing) {
      clearTimeout(this.#timer);
      this.#timer = undefined;
      importing = false;
      await this.writeNow();
    }
  }

  /**
   * The edits of the last 500 ms and the tracks of a running import reach the file, and every
   * write already under way has landed, before the window goes.
   */
  async flushBeforeClose(): Promise<void> {
    setTimeout(this.#endDecodeWait, CLOSE_DECODE_WAIT_MS);
    // An edit made while a project is being switched in is written once the switch is done.
    await this.#switchSettled;
    await this.flushPending(this.#deps.cutOffImports());
    await Promise.allSettled(this.#underway);
    await this.#lastWrite;
  }

  writeNow(): Promise<boolean> {
    const write = this.#write();
    this.#underway.add(write);
    void write.finally(() => this.#underway.delete(write));
    return write;
  }

  async #write(): Promise<boolean> {
    const { state, desktop: store, logger, projectFileStore } = this.#deps;
    const path = this.path;
    if (!store || !path) return false;
    if (this.#switching) {
      // The state is half replaced; the flow writes once it is whole again.
      this.#deferred = true;
      return false;
    }
    const epoch = this.#projectEpoch;
    let cacheFailure: { error: unknown } | null;
    let changes: number;
    try {
      // Tracks whose cache write is still running get their hash before the list is built.
      await Promise.race([
        Promise.allSettled(state.library.filter((item) => !item.audioHash).map((item) => item.decodePromise)),
        this.#decodeWaitLimit,
      ]);
      cacheFailure = await this.#retryCacheWrites();
      // Another project came in meanwhile; the switch flushed this one first.
      if (epoch !== this.#projectEpoch || this.#switching) return false;
      changes = this.#changes;
      const snapshot = {
        name: state.projectName,
        color: state.projectColor,
        timeline: state.timeline,
        tracks: this.#trackList(),
        trackSettings: state.trackSettings,
      };
      const logText = await logger.readAll();
      const bytes = await projectFileStore.buildManifest({ ...snapshot, logText });
      const write = this.#lastWrite.then(() => store.writeProjectFile(path, bytes));
      this.#lastWrite = write.catch(noop);
      await write;
    } catch (error) {
      this.#reportFailure(path, error);
      return false;
    }
    // The file names every track, but one whose audio is not in the cache is not saved.
    if (cacheFailure) {
      this.#reportFailure(path, cacheFailure.error);
      return false;
    }
    state.lastSavedAt = new Date();
    // A change made while this write was landing is not in the file yet: the header says
    // saved only once the write that holds it has landed too.
    if (changes === this.#changes) state.saveState = 'saved';
    this.#failureAlerted = false;
    return true;
  }

  #reportFailure(path: string, error: unknown): void {
    this.#deps.logger.error('Falha ao salvar automaticamente', { path, error: AppErrors.describe(error) });
    this.#deps.state.saveState = 'error';
    if (!this.#failureAlerted) {
      this.#failureAlerted = true;
      void this.#deps.dialogs.alert(translate('autosave.failed', { detail: describeError(error) }));
    }
  }

  /** Tries the cache again for every track it could not take; the first failure that remains, or null. */
  async #retryCacheWrites(): Promise<{ error: unknown } | null> {
    let failure: { error: unknown } | null = null;
    for (const item of this.#deps.state.library) {
      if (item.audioHash || !Object.hasOwn(item, 'cacheFailure')) continue;
      let cached = false;
      try {
        cached = await this.#deps.cacheLibraryItem(item, await item.blob.arrayBuffer());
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
  #trackList(): SavedTrackReference[] {
    const own: SavedTrackReference[] = [];
    for (const item of this.#deps.state.library) {
      const originalFileName = item.blob.name || `${item.name}.bin`;
      own.push(item.audioHash ? { originalFileName, hash: item.audioHash } : { originalFileName });
    }
    const present = new Set(own.map(referenceKey));
    const named = new Set(own.map((reference) => reference.originalFileName));
    this.keptTrackReferences = this.keptTrackReferences.filter((reference) =>
      'hash' in reference ? !present.has(referenceKey(reference)) : !named.has(reference.originalFileName),
    );
    return [...own, ...this.keptTrackReferences];
  }

  /**
   * Right before the state is replaced: what the old project gained since the flow's first
   * flush (an edit, a finished import) is written to its own file, and from here until the
   * new project has its path nothing writes, so no file ever mixes two projects.
   */
  async beginSwitch(): Promise<void> {
    // A running import ends here: the old project keeps what it registered, the new one gets none of it.
    await this.flushPending(this.#deps.cutOffImports());
    this.#switching = true;
    this.#switchSettled = new Promise((resolve) => (this.#settleSwitch = resolve));
    this.#projectEpoch += 1;
    // The next project's first failure is alerted too.
    this.#failureAlerted = false;
  }

  endSwitch(): void {
    if (!this.#switching) return;
    this.#switching = false;
    if (this.#deferred) {
      this.#deferred = false;
      // An edit came in while the state was being replaced: write what stands now.
      this.schedule();
    }
    this.#settleSwitch();
  }
}
