import { translate } from '../i18n/translate';
import type { CueIds } from '../model/cue-ids';
import type { CuePolicy } from '../model/cue-policy';
import type { CuePatch, TimelineEditor } from '../model/timeline-editor';
import type { ControllerState } from './controller-state.svelte';
import type { DialogService } from './dialog-service.svelte';
import type { LibraryItem } from './library-item';
import type { ProjectChanges } from './project-changes';
import type { TrimHandle } from './trim-handle';

const LIVE_SEEK_INTERVAL_MS = 90;
const LIVE_SEEK_PREROLL_SEC = 2;

export interface CueListEditorDeps {
  state: ControllerState;
  dialogs: DialogService;
  cuePolicy: CuePolicy;
  cueIds: CueIds;
  timelineEditor: TimelineEditor;
  changes: ProjectChanges;
  /** The page's monotonic clock, in milliseconds. */
  now: () => number;
}

/** The cue list's edits: cues added, removed, reordered and set, with the current cue kept through each. */
export class CueListEditor {
  /** When the trim drag last replayed the sounding cue. */
  lastLiveSeekAt: number | undefined = undefined;

  readonly #deps: CueListEditorDeps;

  constructor(deps: CueListEditorDeps) {
    this.#deps = deps;
  }

  add(item: LibraryItem): void {
    const { state, cuePolicy, cueIds, timelineEditor } = this.#deps;
    const cue = cuePolicy.buildCue({
      id: cueIds.nextId(),
      libId: item.key,
      name: item.name,
      duration: item.duration,
      savedSettings: Object.hasOwn(state.trackSettings, item.name) ? state.trackSettings[item.name] : null,
    });
    state.timeline = timelineEditor.addCue(state.timeline, cue);
    this.#deps.changes.persist();
  }

  remove(cueId: string): void {
    const { state } = this.#deps;
    const index = state.timeline.findIndex((cue) => cue.id === cueId);
    if (index < 0) return;
    const current = state.currentCueIndex;
    // A start that waited for its audio past a Space at the end sounds, or is paused, with no
    // cue current: a removed cue is never heard on, nor resumed.
    if (index === current || state.engine.getStatus().cueId === cueId) state.engine.stop();
    state.timeline = this.#deps.timelineEditor.removeCue(state.timeline, cueId);
    // The same cue stays current.
    if (index === current) state.currentCueIndex = -1;
    else if (current >= 0 && index < current) state.currentCueIndex = current - 1;
    state.copyStatus();
    this.#deps.changes.persist();
  }

  async confirmRemove(cueId: string, cueName: string): Promise<void> {
    const confirmed = await this.#deps.dialogs.confirm(
      translate('timeline.removeConfirm', { name: cueName }),
      translate('timeline.removeConfirmLabel'),
    );
    if (confirmed) this.remove(cueId);
  }

  /** Merges the patch into the cue; its trims become the ones the next cue of its track starts with. */
  update(cueId: string, patch: CuePatch): void {
    const { state } = this.#deps;
    const updated = this.#deps.timelineEditor.updateCue(state.timeline, cueId, patch);
    const edited = updated.find((cue) => cue.id === cueId);
    if (!edited) return;
    state.timeline = updated;
    state.trackSettings = {
      ...state.trackSettings,
      [edited.name]: { loop: edited.loop, start: edited.start, end: edited.end },
    };
    this.#deps.changes.persist();
    // Only the loop box reaches a sounding voice at once; trims, fades and effects wait for its next start.
    if (Object.hasOwn(patch, 'loop')) {
      state.engine.setLoopLive(cueId, Boolean(patch.loop));
      state.copyStatus();
    }
  }

  reorder(movedId: string, targetId: string): void {
    const { state } = this.#deps;
    const currentId = state.currentCueIndex >= 0 ? state.timeline[state.currentCueIndex]?.id : undefined;
    state.timeline = this.#deps.timelineEditor.reorder(state.timeline, movedId, targetId);
    // The same cue stays current, so a sounding voice goes on and Space follows the new order.
    if (currentId !== undefined) state.currentCueIndex = state.timeline.findIndex((cue) => cue.id === currentId);
    this.#deps.changes.persist();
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
    const { state } = this.#deps;
    const status = state.engine.getStatus();
    const buffer = item?.buffer;
    if (!status.playing || status.paused || status.cueId !== cueId || !buffer) return;
    const now = this.#deps.now();
    // Dropped, not deferred: the next change of the drag replays instead.
    if (this.lastLiveSeekAt !== undefined && now - this.lastLiveSeekAt < LIVE_SEEK_INTERVAL_MS) return;
    this.lastLiveSeekAt = now;

    const endPoint = end ?? buffer.duration;
    const resumeAt = source === 'start' ? start : Math.max(start, endPoint - LIVE_SEEK_PREROLL_SEC);
    const cue = state.timeline.find((entry) => entry.id === cueId);
    state.engine.play(
      { id: cueId, start, end, loop, fadeInSec: 0, fadeOutSec: cue?.fadeOutSec, fx: cue?.fx },
      buffer,
      { resumeAt },
    );
    state.copyStatus();
  }
}
