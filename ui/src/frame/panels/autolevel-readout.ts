import { translate } from '../../i18n/translate';

/** The auto-leveller's readout beside its checkbox. */
export function autoLevelReadout(skipAutoLevel: boolean, enabled: boolean, autoLevelDb: number): string {
  if (skipAutoLevel) return translate('header.autoLevelSkipped');
  if (!enabled) return '';
  const sign = autoLevelDb >= 0 ? '+' : '';
  return `(${sign}${autoLevelDb.toFixed(1)} dB)`;
}

/** The fade field's committed text as the number the controller takes: 60 for empty, zero or not a number. */
export function fadeFieldValue(text: string): number {
  const value = text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(value) && value !== 0 ? value : 60;
}
