import { describe, expect, it } from 'vitest';
import { translate } from '../i18n/translate';
import type { Cue } from '../model/cue';
import { IDLE_STATUS, type PlaybackStatus } from '../model/playback-status';
import { statusClock, statusProgress } from './status-clock';

const format = (seconds: number | null | undefined): string =>
  seconds == null || Number.isNaN(seconds) ? '--:--' : `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
const cue: Cue = { id: 'c', libId: 'k', name: 'Rain', loop: false, start: 2, end: 12 };
const ready = { status: 'ready' as const, duration: 30 };
const sounding = (fields: Partial<PlaybackStatus>): PlaybackStatus => ({ ...IDLE_STATUS, cueId: 'c', playing: true, ...fields });

describe('the status clock and progress', () => {
  it.each([
    ['no current cue', null, null, IDLE_STATUS, '0:00 / 0:00', 0],
    ['missing audio', cue, null, IDLE_STATUS, translate('status.missingAudio'), 0],
    ['at rest', cue, ready, IDLE_STATUS, '0:00 / 0:10', 0],
    ['at rest while decoding', cue, { status: 'decoding' as const, duration: null }, IDLE_STATUS, translate('library.loading'), 0],
    ['at rest to the end', { ...cue, end: null }, ready, IDLE_STATUS, '0:00 / 0:28', 0],
    ['failed with no length', { ...cue, end: null }, { status: 'error' as const, duration: null }, IDLE_STATUS, '0:00 / 0:00', 0],
    ['looping', cue, ready, sounding({ position: 75, duration: 90, looping: true }), `1:15 / 1:30${translate('status.loopSuffix')}`, (75 / 90) * 100],
    ['paused', cue, ready, sounding({ playing: false, paused: true, position: 5, duration: 10 }), '0:05 / 0:10', 50],
    ['an empty region', cue, ready, sounding({ position: 0, duration: 0 }), '0:00 / 0:00', 0],
  ])('%s', (_, current, item, status, clock, progress) => {
    expect(statusClock(current, item, status, format)).toBe(clock);
    expect(statusProgress(current, item, status)).toBeCloseTo(progress);
  });
});
