import { describe, expect, it } from 'vitest';
import { nearestRow } from './row-drag';

describe('the drop target of a row drag', () => {
  const rows = [
    { id: 'a', middle: 20 },
    { id: 'b', middle: 60 },
    { id: 'c', middle: 100 },
  ];

  it.each([
    ['a', 0, 'b', 'a pointer above every row takes the first other row'],
    ['c', 95, 'b', 'the dragged row is never its own target'],
    ['b', 60, 'a', 'a tie goes to the earlier row'],
    ['a', 400, 'c', 'below every row takes the last row'],
  ])('dragging %s, at %s px gives %s: %s', (dragged, y, expected) => {
    expect(nearestRow(rows, dragged, y)).toBe(expected);
  });

  it('has no target when the dragged row is the only one', () => {
    expect(nearestRow([{ id: 'a', middle: 10 }], 'a', 10)).toBeNull();
  });
});
