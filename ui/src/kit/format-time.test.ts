import { describe, expect, it } from 'vitest';
import { formatTime } from './format-time';

describe('formatTime', () => {
  it.each([
    [0, '0:00'],
    [5, '0:05'],
    [59.9, '0:59'],
    [61, '1:01'],
    [599.99, '9:59'],
    [3600, '60:00'],
    [6000, '100:00'],
    [null, '--:--'],
    [undefined, '--:--'],
    [Number.NaN, '--:--'],
  ])('%s s is %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });
});
