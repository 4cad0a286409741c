import { describe, expect, it } from 'vitest';
import { CueIds } from './cue-ids';

describe('cue ids', () => {
  it('are "cue_", the time in milliseconds and five base-36 characters', () => {
    const id = new CueIds().nextId();
    expect(id).toMatch(/^cue_\d{13}_[0-9a-z]{5}$/);
    const millis = Number(id.split('_')[1]);
    expect(Math.abs(millis - Date.now())).toBeLessThan(5000);
  });

  it('take the first five base-36 digits of the random fraction', () => {
    const ids = new CueIds({ now: () => 1700000000123, random: () => 0.5 });
    // 0.5 in base 36 is 0.i: fewer digits than five are kept as they are.
    expect(ids.nextId()).toBe('cue_1700000000123_i');
    const other = new CueIds({ now: () => 1, random: () => 0.123456789 });
    expect(other.nextId()).toBe(`cue_1_${(0.123456789).toString(36).slice(2, 7)}`);
  });

  it('survive a random source that answers exactly zero', () => {
    expect(new CueIds({ now: () => 5, random: () => 0 }).nextId()).toBe('cue_5_');
  });
});
