import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { IDLE_STATUS, type PlaybackStatus } from './playback-status';
import { PlaybackStore } from './playback-store.svelte';

const sounding: PlaybackStatus = {
  cueId: 'cue_1_abcde',
  playing: true,
  paused: false,
  position: 3.5,
  duration: 12,
  looping: true,
  skipAutoLevel: false,
  autoLevelDb: -2.5,
};

/** A reader of each of the first `count` positions, as the rows are: what each last saw and how often it ran. */
function watchPositions(store: PlaybackStore, count: number) {
  const runs = new Array<number>(count).fill(0);
  const seen = new Array<boolean>(count);
  const stop = $effect.root(() => {
    for (let i = 0; i < count; i++) {
      $effect(() => {
        seen[i] = store.isCurrent(i);
        runs[i]++;
      });
    }
  });
  flushSync();
  return { seen, runs, stop };
}

describe('the playback store', () => {
  it('starts with no current cue and the idle status', () => {
    const store = new PlaybackStore();
    expect(store.currentCueIndex).toBe(-1);
    expect(store.status).toEqual(IDLE_STATUS);
  });

  it('never changes the idle status, however the status is written', () => {
    const store = new PlaybackStore();
    store.status.position = 9;
    store.status = sounding;
    store.status.cueId = 'other';
    expect(IDLE_STATUS).toEqual({
      cueId: null, playing: false, paused: false, position: 0,
      duration: 0, looping: false, skipAutoLevel: false, autoLevelDb: 0,
    });
    expect(sounding.cueId).toBe('cue_1_abcde');
  });

  it('refreshes a reader of one field when that field changes, and of the index', () => {
    const store = new PlaybackStore();
    const seen: number[] = [];
    const indices: number[] = [];
    const stop = $effect.root(() => {
      $effect(() => {
        seen.push(store.status.position);
      });
      $effect(() => {
        indices.push(store.currentCueIndex);
      });
    });
    flushSync();
    store.status = sounding;
    flushSync();
    store.status.position = 4;
    flushSync();
    store.currentCueIndex = 2;
    flushSync();
    stop();
    expect(seen).toEqual([0, 3.5, 4]);
    expect(indices).toEqual([-1, 2]);
  });

  it('wakes only the readers of the old and the new current position, each with the right answer', () => {
    const store = new PlaybackStore();
    store.currentCueIndex = 3;
    store.preparePositions(100);
    const { seen, runs, stop } = watchPositions(store, 100);
    const woken = (step: () => void): number[] => {
      const before = [...runs];
      step();
      flushSync();
      return runs.flatMap((count, i) => (count > before[i] ? [i] : []));
    };
    expect(seen.flatMap((on, i) => (on ? [i] : []))).toEqual([3]);
    expect(woken(() => (store.currentCueIndex = 57))).toEqual([3, 57]);
    expect(woken(() => (store.currentCueIndex = 57))).toEqual([]);
    expect(woken(() => (store.currentCueIndex = -1))).toEqual([57]);
    expect(woken(() => (store.currentCueIndex = 0))).toEqual([0]);
    expect(seen.flatMap((on, i) => (on ? [i] : []))).toEqual([0]);
    stop();
  });

  it('has a reader of a position without a flag follow the index once, then its own flag', () => {
    const store = new PlaybackStore();
    store.currentCueIndex = 1;
    const { seen, runs, stop } = watchPositions(store, 4);
    expect(seen).toEqual([false, true, false, false]);
    store.currentCueIndex = 2;
    flushSync();
    expect([seen, runs]).toEqual([[false, false, true, false], [2, 2, 2, 2]]);
    store.currentCueIndex = 0;
    flushSync();
    expect([seen, runs]).toEqual([[true, false, false, false], [3, 2, 3, 2]]);
    stop();
  });

  it('leaves a reader of one field alone when only other fields change', () => {
    const store = new PlaybackStore();
    let runs = 0;
    const stop = $effect.root(() => {
      $effect(() => {
        void store.status.cueId;
        runs++;
      });
    });
    flushSync();
    store.status = sounding;
    flushSync();
    store.status = { ...sounding, position: 4, autoLevelDb: -3 };
    flushSync();
    stop();
    expect(runs).toBe(2);
    expect(store.status).toEqual({ ...sounding, position: 4, autoLevelDb: -3 });
  });
});
