import type { Cue } from '../model/cue';
import type { TimelineStore } from './timeline-store';

/** The web demo's cue list: one value in memory, handed back as it is. */
export class MemoryTimelineStore implements TimelineStore {
  private cues: Cue[] = [];

  async save(cues: Cue[]): Promise<void> {
    this.cues = cues;
  }

  async load(): Promise<Cue[]> {
    return this.cues;
  }
}
