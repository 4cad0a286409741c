import type { AudioEngine } from '../audio/audio-engine';
import type { Cue, TrackSettings } from '../model/cue';
import type { PlaybackStatus } from '../model/playback-status';
import type { PlaybackStore } from '../model/playback-store.svelte';
import { DEFAULT_PROJECT_COLOR } from '../model/project-colors';
import type { BusyProgress } from './busy-progress';
import { LibraryIndex } from './library-index';
import type { LibraryItem } from './library-item';
import type { SaveState } from './save-state';

/** What the controller's collaborators share: the open show, the engine it plays on, the flags every flow honours. */
export class ControllerState {
  /** The show's engine; a silent one stands in for it only while a GO is rehearsed. */
  engine: AudioEngine;
  readonly playback: PlaybackStore;

  /** Deep: an item's fields change in place and the screens follow. */
  library = $state<LibraryItem[]>([]);
  readonly #libraryIndex = new LibraryIndex<LibraryItem>();
  /** Always replaced by a new list, never changed in place. */
  #timeline = $state.raw<Cue[]>([]);
  trackSettings = $state.raw<TrackSettings>({});

  projectName = $state('');
  projectColor = $state(DEFAULT_PROJECT_COLOR);
  saveState = $state<SaveState>('idle');
  lastSavedAt = $state.raw<Date | null>(null);
  busyProgress = $state.raw<BusyProgress | null>(null);
  restartLocked = $state(false);
  showRecentProjects = $state(false);

  constructor(engine: AudioEngine, playback: PlaybackStore) {
    this.engine = engine;
    this.playback = playback;
  }

  get timeline(): Cue[] {
    return this.#timeline;
  }

  set timeline(timeline: Cue[]) {
    this.#timeline = timeline;
    this.playback.preparePositions(timeline.length);
  }

  get currentCueIndex(): number {
    return this.playback.currentCueIndex;
  }

  set currentCueIndex(index: number) {
    this.playback.currentCueIndex = index;
  }

  /** Whether `index` is the current cue's position, waking its reader only when that changes. */
  isCurrentCue(index: number): boolean {
    return this.playback.isCurrent(index);
  }

  get playbackStatus(): PlaybackStatus {
    return this.playback.status;
  }

  set playbackStatus(status: PlaybackStatus) {
    this.playback.status = status;
  }

  libraryItemByKey(key: string): LibraryItem | undefined {
    return this.#libraryIndex.find(this.library, key);
  }

  /** The item with `key` was just appended to `library`. */
  libraryItemAppended(key: string): void {
    this.#libraryIndex.appended(this.library, key);
  }

  /** The engine's report, copied for the screens at once rather than at the next refresh. */
  copyStatus(): void {
    this.playback.status = this.engine.getStatus();
  }
}
