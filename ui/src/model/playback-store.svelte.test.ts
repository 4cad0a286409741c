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
