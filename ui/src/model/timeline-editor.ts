import type { Cue } from './cue';

export type CuePatch = Partial<Omit<Cue, 'id'>>;

/** Cue-list edits. Each returns a new list and leaves the given one as it was. */
export class TimelineEditor {
  addCue(list: readonly Cue[], cue: Cue): Cue[] {
    return [...list, cue];
  }

  removeCue(list: readonly Cue[], id: string): Cue[] {
    return list.filter((cue) => cue.id !== id);
  }

  /** A patch field replaces the cue's field whole; untouched cues stay the same records. */
  updateCue(list: readonly Cue[], id: string, patch: CuePatch): Cue[] {
    return list.map((cue) => (cue.id === id ? { ...cue, ...patch, id: cue.id } : cue));
  }

  /**
   * Moves a dragged cue to the target's position: dragged down it lands just after the
   * target, dragged up just before it. An unknown id or a drop on itself returns the very
   * same list, so the caller can tell nothing changed.
   */
  reorder(list: Cue[], movedId: string, targetId: string): Cue[] {
    const from = list.findIndex((cue) => cue.id === movedId);
    const to = list.findIndex((cue) => cue.id === targetId);
    if (from < 0 || to < 0 || from === to) return list;
    const copy = [...list];
    const [moved] = copy.splice(from, 1);
    copy.splice(to, 0, moved);
    return copy;
  }
}
