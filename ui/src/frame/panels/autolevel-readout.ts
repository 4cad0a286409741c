import { translate } from '../../i18n/translate';

/** The auto-leveller's readout beside its checkbox. */
export function autoLevelReadout(skipAutoLevel: boolean, enabled: boolean, autoLevelDb: number): string {
  if (skipAutoLevel) return translate('header.autoLevelSkipped');
  if (!enabled) return '';
  const sign = autoLevelDb >= 0 ? '+' : '';
  return `(${sign}${autoLevelDb.toFixed(1)} dB)`;
}
