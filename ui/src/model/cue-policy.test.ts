import { describe, expect, it } from 'vitest';
import type { TrackSettingsEntry } from './cue';
import { CuePolicy } from './cue-policy';

const policy = new CuePolicy();
const base = { id: 'cue_1_aaaaa', libId: 'lib_Tema.mp3_10', name: 'Tema' };

describe('building a cue from a track', () => {
  it.each<[string, Partial<TrackSettingsEntry> | null, number | null, { loop: boolean; start: number; end: number | null }]>([
    ['no saved trims and a known length', null, 12.5, { loop: false, start: 0, end: 12.5 }],
    ['no saved trims and no length yet', null, null, { loop: false, start: 0, end: null }],
    ['saved trims to the end and a known length', { loop: true, start: 2, end: null }, 30, { loop: true, start: 2, end: 30 }],
    ['saved trims with an end point', { loop: false, start: 1, end: 8 }, 30, { loop: false, start: 1, end: 8 }],
    ['saved trims to the end, no length yet', { loop: true, start: 2, end: null }, null, { loop: true, start: 2, end: null }],
    ['a saved entry missing its fields', {}, 9, { loop: false, start: 0, end: 9 }],
    ['a saved end of zero is kept, not taken for "none"', { loop: false, start: 0, end: 0 }, 9, { loop: false, start: 0, end: 0 }],
    ['a known length of zero is kept', null, 0, { loop: false, start: 0, end: 0 }],
  ])('%s', (_, savedSettings, duration, expected) => {
    const cue = policy.buildCue({ ...base, duration, savedSettings });
    expect(cue).toEqual({ ...base, ...expected });
    expect(Object.keys(cue)).toEqual(['id', 'libId', 'name', 'loop', 'start', 'end']);
  });

  it('copies the saved entry rather than sharing it', () => {
    const saved = { loop: true, start: 2, end: 5 };
    const cue = policy.buildCue({ ...base, duration: 10, savedSettings: saved });
    cue.start = 4;
    expect(saved.start).toBe(2);
  });
});
