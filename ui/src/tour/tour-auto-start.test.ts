import { describe, expect, it } from 'vitest';
import { IDLE_STATUS } from '../model/playback-status';
import { tourAutoStart, type TourAutoStartState } from './tour-auto-start';
import { TourController } from './tour-controller.svelte';
import { TourPreference } from './tour-preference';

function free(): TourAutoStartState {
  return {
    desktopMode: true,
    showRecentProjects: false,
    newProjectModalOpen: false,
    appModal: null,
    busyProgress: null,
    mainMenuOpen: false,
    settingsOpen: false,
    helpOpen: false,
    playbackStatus: IDLE_STATUS,
  };
}

function tour(): TourController {
  const map = new Map<string, string>();
  const storage = { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) };
  return new TourController(
    { desktop: true, demo: false, canImportAudio: true, canSaveProject: true },
    new TourPreference(() => storage as unknown as Storage),
  );
}

describe('the automatic start of the tour', () => {
  it.each([
    ['the start screen shows', { showRecentProjects: true }],
    ['the new-project dialog is open', { newProjectModalOpen: true }],
    ['an alert is pending', { appModal: { message: 'x' } }],
    ['a long flow runs', { busyProgress: { label: 'x', done: 0, total: 1 } }],
    ['the main menu is open', { mainMenuOpen: true }],
    ['settings are open', { settingsOpen: true }],
    ['help is open', { helpOpen: true }],
    ['a cue plays', { playbackStatus: { ...IDLE_STATUS, playing: true } }],
    ['a cue is paused', { playbackStatus: { ...IDLE_STATUS, paused: true } }],
  ])('waits while %s, and comes as soon as it is over', (_, held) => {
    const t = tour();
    tourAutoStart(true, { ...free(), ...held }, t);
    expect([t.active, t.autoStartConsumed]).toEqual([false, false]);
    tourAutoStart(true, free(), t);
    expect(t.active).toBe(true);
  });

  it('waits for the root to be ready, and does not restart an active tour', () => {
    const t = tour();
    tourAutoStart(false, free(), t);
    expect(t.autoStartConsumed).toBe(false);
    t.start();
    t.next();
    tourAutoStart(true, free(), t);
    expect([t.stepIndex, t.autoStartConsumed]).toEqual([1, false]);
  });

  it('starts on the start screen of a browser kind, which has none', () => {
    const t = tour();
    tourAutoStart(true, { ...free(), desktopMode: false, showRecentProjects: true }, t);
    expect(t.active).toBe(true);
  });
});
