import { describe, expect, it } from 'vitest';
import { placeSpotlight, placeTourCard, sheetAtTop, type TargetBox } from './place-tour-card';

function box(left: number, top: number, width: number, height: number): TargetBox {
  return { left, top, width, height, right: left + width, bottom: top + height };
}

const WINDOW = { width: 1280, height: 800 };
const CARD = { width: 400, height: 200 };

describe('the tour card placement', () => {
  it.each([
    ['below a target with room under it', box(100, 100, 300, 50), { top: 168, left: 100 }],
    ['above a target near the bottom edge', box(100, 700, 300, 50), { top: 482, left: 100 }],
    ['to the right of a tall target', box(100, 10, 300, 780), { top: 16, left: 418 }],
    ['to the left of a tall target with no room at its right', box(900, 10, 370, 780), { top: 16, left: 482 }],
    ['at the bottom centre when nothing fits', box(10, 10, 1260, 780), { top: 584, left: 440 }],
    ['kept 16 px from the right edge', box(1100, 100, 100, 40), { top: 158, left: 864 }],
  ])('%s', (_, target, expected) => {
    expect(placeTourCard(target, CARD, WINDOW)).toEqual(expected);
  });

  it('keeps the top and left edges in view when the card is larger than the window', () => {
    expect(placeTourCard(box(10, 10, 200, 100), { width: 600, height: 500 }, { width: 500, height: 400 })).toEqual({ top: -116, left: 16 });
  });
});

describe('the spotlight and the sheet', () => {
  it.each([
    ['rings a target inside the window 6 px out', box(100, 100, 300, 50), { top: 94, left: 94, width: 312, height: 62 }],
    ['keeps a full-width status bar\'s ring inside the window', box(0, 700, 1280, 100), { top: 694, left: 2, width: 1276, height: 104 }],
    ['keeps a corner button\'s ring inside the window', box(1240, 0, 40, 40), { top: 2, left: 1234, width: 44, height: 44 }],
  ])('%s', (_, target, expected) => {
    expect(placeSpotlight(target, WINDOW)).toEqual(expected);
  });

  it.each([
    ['a target at the bottom goes to the top', box(0, 700, 500, 100), 300, true],
    ['a target at the top stays at the bottom', box(0, 50, 500, 100), 300, false],
    ['a target the bottom sheet leaves free stays at the bottom', box(0, 300, 500, 100), 300, false],
    ['a target the sheet covers either way stays at the bottom', box(0, 0, 500, 800), 300, false],
  ])('the sheet: %s', (_, target, height, top) => {
    expect(sheetAtTop(target, height, 800)).toBe(top);
  });
});
