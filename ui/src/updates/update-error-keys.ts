import { translate, type TranslationKey } from '../i18n';

/** The text key of each update code; any other code reads `updates.error.unavailable`. */
export const UPDATE_ERROR_KEYS: Readonly<Record<string, TranslationKey>> = Object.freeze({
  network: 'updates.error.network',
  invalid_manifest: 'updates.error.invalidManifest',
  not_configured: 'updates.error.notConfigured',
  invalid_signature: 'updates.error.signature',
  download_failed: 'updates.error.download',
  install_failed: 'updates.error.install',
  no_update: 'updates.error.download',
  blocked_playing: 'updates.blocked.playing',
  blocked_preview: 'updates.blocked.playing',
  blocked_busy: 'updates.blocked.busy',
  blocked_save_failed: 'updates.blocked.saveFailed',
});

/** The current language's text for an update code, looked up each time. */
export function updateErrorText(code: string): string {
  const key = Object.prototype.hasOwnProperty.call(UPDATE_ERROR_KEYS, code) ? UPDATE_ERROR_KEYS[code] : 'updates.error.unavailable';
  return translate(key);
}
