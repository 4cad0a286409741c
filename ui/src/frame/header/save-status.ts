import { translate } from '../../i18n/translate';
import type { SaveState } from '../../controller/save-state';

export interface SaveStatusView {
  text: string;
  title: string;
  /** The modifier class after `save-status`, or null for none. */
  modifier: string | null;
}

const two = (n: number) => String(n).padStart(2, '0');

/** The local hour and minute of the last save, "HH:MM"; empty when nothing was saved yet. */
export function savedTimeText(lastSavedAt: Date | null): string {
  if (!lastSavedAt || Number.isNaN(lastSavedAt.getTime())) return '';
  return `${two(lastSavedAt.getHours())}:${two(lastSavedAt.getMinutes())}`;
}

/** What the header's save status shows; a hover hint takes the place of both texts. */
export function saveStatusView(hoverHint: string | null, saveState: SaveState, lastSavedAt: Date | null): SaveStatusView {
  if (hoverHint !== null) return { text: hoverHint, title: hoverHint, modifier: 'save-status-hint' };
  switch (saveState) {
    case 'unsaved':
      return {
        text: translate('header.saveStatusUnsaved'),
        title: translate('header.saveStatusUnsavedTitle'),
        modifier: 'save-status-unsaved',
      };
    case 'saved': {
      const time = savedTimeText(lastSavedAt);
      return {
        text: time ? translate('header.saveStatusSaved', { time }) : '',
        title: time ? translate('header.savedAtTitle', { time }) : '',
        modifier: 'save-status-saved',
      };
    }
    case 'error':
      return {
        text: translate('header.saveStatusError'),
        title: translate('header.saveStatusErrorTitle'),
        modifier: 'save-status-error',
      };
    default:
      return { text: '', title: '', modifier: null };
  }
}

/** The progress strip's fill in whole per cent. */
export function progressPercent(done: number, total: number): number {
  return Math.round((done / Math.max(1, total)) * 100);
}
