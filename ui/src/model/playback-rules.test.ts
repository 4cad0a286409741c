import { describe, expect, it } from 'vitest';
import { PlaybackRules } from './playback-rules';
import type { TransportAction } from './transport-action';
import type { TransportState } from './transport-state';

const rules = new PlaybackRules();
const state = (currentIndex: number, timelineLength: number, paused = false): TransportState => ({
  paused,
  currentIndex,
  timelineLength,
});
const play = (index: number): TransportAction => ({ kind: 'playCue', index });

describe('Space', () => {
  it.each<[string, TransportState, TransportAction]>([
    ['an empty list ends the show', state(-1, 0), { kind: 'stopAtEnd' }],
    ['no current cue starts the first', state(-1, 3), play(0)],
    ['a current cue plays the next', state(0, 3), play(1)],
    ['the last cue ends the show', state(2, 3), { kind: 'stopAtEnd' }],
    ['a paused cue resumes instead of advancing', state(1, 3, true), { kind: 'resume' }],
    ['a paused last cue resumes too', state(2, 3, true), { kind: 'resume' }],
    ['a paused flag with no current cue still resumes', state(-1, 3, true), { kind: 'resume' }],
    ['a current index left past a shortened list ends the show', state(5, 3), { kind: 'stopAtEnd' }],
  ])('%s', (_, given, expected) => {
    expect(rules.resolveSpacePress(given)).toEqual(expected);
  });

  it('starts again from the top once the end was reached and carried out', () => {
    expect(rules.resolveSpacePress(state(2, 3))).toEqual({ kind: 'stopAtEnd' });
    expect(rules.resolveSpacePress(state(-1, 3))).toEqual(play(0));
  });
});

describe('Shift+Space', () => {
  it.each<[string, TransportState, TransportAction]>([
    ['an empty list does nothing', state(-1, 0), { kind: 'none' }],
    ['no current cue does nothing', state(-1, 3), { kind: 'none' }],
    ['the first cue does nothing', state(0, 3), { kind: 'none' }],
    ['the first cue paused does nothing', state(0, 3, true), { kind: 'none' }],
    ['a later cue plays the one before', state(2, 3), play(1)],
    ['a paused cue is left for the one before', state(1, 3, true), play(0)],
  ])('%s', (_, given, expected) => {
    expect(rules.resolveShiftSpacePress(given)).toEqual(expected);
  });
});

describe('Escape', () => {
  it('pauses what sounds and stops what does not', () => {
    expect(rules.resolveEscapePress(true)).toEqual({ kind: 'pause' });
    expect(rules.resolveEscapePress(false)).toEqual({ kind: 'stop' });
  });

  it('leaves the current cue in place, so the next Space plays the cue after it', () => {
    // Escape twice: pause, then (paused, not playing) stop; the controller keeps index 1.
    expect(rules.resolveEscapePress(false)).toEqual({ kind: 'stop' });
    expect(rules.resolveSpacePress(state(1, 3, false))).toEqual(play(2));
  });
});

describe('the next cue and direct triggers', () => {
  it.each([
    [state(-1, 0), null],
    [state(-1, 2), 0],
    [state(0, 2), 1],
    [state(1, 2), null],
    [state(0, 2, true), 1],
  ])('nextCueIndex of %o is %s', (given, expected) => {
    expect(rules.nextCueIndex(given)).toBe(expected);
  });

  it.each<[number, number, TransportAction]>([
    [-1, 3, { kind: 'stopAtEnd' }],
    [0, 3, play(0)],
    [2, 3, play(2)],
    [3, 3, { kind: 'stopAtEnd' }],
    [0, 0, { kind: 'stopAtEnd' }],
  ])('a direct trigger of %i among %i gives %o', (index, count, expected) => {
    expect(rules.resolveDirectTrigger(index, count)).toEqual(expected);
  });
});
