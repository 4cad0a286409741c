import { describe, expect, it } from 'vitest';
import type { Cue } from './cue';
import { TimelineEditor } from './timeline-editor';

const editor = new TimelineEditor();
const cue = (id: string): Cue => ({ id, libId: `lib_${id}.mp3_1`, name: id, loop: false, start: 0, end: null });
const ids = (list: readonly Cue[]) => list.map((c) => c.id).join('');
const abcd = () => ['A', 'B', 'C', 'D'].map(cue);

describe('reordering by drag and drop', () => {
  it.each([
    ['A onto C: dragged down, lands after it', 'A', 'C', 'BCAD'],
    ['D onto B: dragged up, lands before it', 'D', 'B', 'ADBC'],
    ['A onto B', 'A', 'B', 'BACD'],
    ['B onto A', 'B', 'A', 'BACD'],
    ['A onto D', 'A', 'D', 'BCDA'],
    ['D onto A', 'D', 'A', 'DABC'],
  ])('%s', (_, moved, target, expected) => {
    const list = abcd();
    const result = editor.reorder(list, moved, target);
    expect(ids(result)).toBe(expected);
    expect(ids(list)).toBe('ABCD');
    expect(result.every((c) => list.includes(c))).toBe(true);
  });

  it.each([
    ['onto itself', 'A', 'A'],
    ['onto an unknown id', 'A', 'X'],
    ['an unknown cue', 'X', 'B'],
  ])('gives back the very same list when dropped %s', (_, moved, target) => {
    const list = abcd();
    expect(editor.reorder(list, moved, target)).toBe(list);
  });

  it('moves the first of two cues that share an id', () => {
    const list = [cue('A'), cue('B'), cue('A'), cue('C')];
    list[2] = { ...list[2], name: 'second A' };
    const result = editor.reorder(list, 'A', 'C');
    expect(result.map((c) => c.name)).toEqual(['B', 'second A', 'C', 'A']);
  });
});

describe('adding, removing and updating cues', () => {
  it('appends a cue to a new list', () => {
    const list = abcd();
    const result = editor.addCue(list, cue('E'));
    expect(ids(result)).toBe('ABCDE');
    expect(list).toHaveLength(4);
  });

  it('removes every cue with the id, and an unknown id gives an equal new list', () => {
    const list = [cue('A'), cue('B'), cue('A')];
    expect(ids(editor.removeCue(list, 'A'))).toBe('B');
    const unchanged = editor.removeCue(list, 'X');
    expect(unchanged).not.toBe(list);
    expect(unchanged).toEqual(list);
  });

  it('replaces the patched cue with a new record and keeps the others as they were', () => {
    const list = abcd();
    const result = editor.updateCue(list, 'B', { loop: true, note: 'entra no blackout' });
    expect(result[1]).toEqual({ ...list[1], loop: true, note: 'entra no blackout' });
    expect(result[1]).not.toBe(list[1]);
    expect(list[1].loop).toBe(false);
    expect([result[0], result[2], result[3]]).toEqual([list[0], list[2], list[3]]);
    expect(result[0]).toBe(list[0]);
  });

  it('replaces a cue\'s effects whole rather than merging them', () => {
    const list = [{ ...cue('A'), fx: { reverb: { on: true, mix: 0.3, size: 0.5 }, order: ['reverb' as const] } }];
    const result = editor.updateCue(list, 'A', { fx: { delay: { on: true, timeMs: 300, feedback: 0.2 } } });
    expect(result[0].fx).toEqual({ delay: { on: true, timeMs: 300, feedback: 0.2 } });
  });

  it('updating an unknown id gives an equal new list of the same records', () => {
    const list = abcd();
    const result = editor.updateCue(list, 'X', { loop: true });
    expect(result).not.toBe(list);
    result.forEach((c, i) => expect(c).toBe(list[i]));
  });
});
