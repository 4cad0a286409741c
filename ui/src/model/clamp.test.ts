import { describe, expect, it } from 'vitest';
import { clamp } from './clamp';

describe('clamp', () => {
  it.each([
    [5, 0, 3, 3],
    [-1, 0, 3, 0],
    [2, 0, 3, 2],
    [0, 0, 3, 0],
    [3, 0, 3, 3],
    [1, 5, 2, 2],
    [9, 5, 2, 2],
    [-0.5, -1, 1, -0.5],
    [Infinity, 0, 1, 1],
  ])('of %d between %d and %d is %d', (value, min, max, expected) => {
    expect(clamp(value, min, max)).toBe(expected);
  });
});
