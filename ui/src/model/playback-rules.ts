import type { TransportAction } from './transport-action';
import type { TransportState } from './transport-state';

/** What Space, Shift+Space and Escape do, decided apart from carrying it out. */
export class PlaybackRules {
  /** The cue after the current one, the first when none is current; null past the end. */
  nextCueIndex(state: TransportState): number | null {
    const candidate = state.currentIndex < 0 ? 0 : state.currentIndex + 1;
    return candidate >= state.timelineLength ? null : candidate;
  }

  resolveSpacePress(state: TransportState): TransportAction {
    if (state.paused) return { kind: 'resume' };
    const next = this.nextCueIndex(state);
    // Past the last cue the show ends with no cue current, so the next Space starts from the top.
    return next === null ? { kind: 'stopAtEnd' } : { kind: 'playCue', index: next };
  }

  /** Back one cue, leaving a paused cue behind; nothing before the first. */
  resolveShiftSpacePress(state: TransportState): TransportAction {
    if (state.currentIndex <= 0) return { kind: 'none' };
    return { kind: 'playCue', index: state.currentIndex - 1 };
  }

  /** A first Escape pauses a sounding cue; the next one, with nothing sounding, stops. */
  resolveEscapePress(playing: boolean): TransportAction {
    return playing ? { kind: 'pause' } : { kind: 'stop' };
  }

  resolveDirectTrigger(index: number, count: number): TransportAction {
    if (index < 0 || index >= count) return { kind: 'stopAtEnd' };
    return { kind: 'playCue', index };
  }
}
