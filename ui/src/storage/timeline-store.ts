import type { Cue } from '../model/cue';

/** Where a browser kind keeps its cue list between edits. */
export interface TimelineStore {
  save(cues: Cue[]): Promise<void>;
  load(): Promise<Cue[]>;
}
