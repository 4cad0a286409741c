import type { LibraryItem } from '../controller/library-item';
import { translate } from '../i18n/translate';
import type { Cue } from '../model/cue';
import type { PlaybackStatus } from '../model/playback-status';

type Format = (seconds: number | null | undefined) => string;

/** The status bar's clock: the voice's own figures while it sounds or waits, else the cue's length. */
export function statusClock(
  cue: Cue | null,
  item: Pick<LibraryItem, 'status' | 'duration'> | null,
  status: PlaybackStatus,
  format: Format,
): string {
  if (!cue) return '0:00 / 0:00';
  if (!item) return translate('status.missingAudio');
  if (!status.playing && !status.paused) {
    if (item.status === 'decoding') return translate('library.loading');
    // A failed decode with no known length and a start past 0 would give a negative length.
    const length = Math.max(0, (cue.end ?? item.duration ?? 0) - (cue.start ?? 0));
    return `${format(0)} / ${format(length)}`;
  }
  const clock = `${format(status.position)} / ${format(status.duration)}`;
  return status.looping ? clock + translate('status.loopSuffix') : clock;
}

/** Percent of the region played, 0 at rest. */
export function statusProgress(cue: Cue | null, item: unknown, status: PlaybackStatus): number {
  if (!cue || !item || (!status.playing && !status.paused)) return 0;
  if (!(status.duration > 0)) return 0;
  return Math.min(100, Math.max(0, (status.position / status.duration) * 100));
}
