import { currentLocale, translate } from '../i18n';
import { siteLinks } from '../frame/site-links';
import { APP_VERSION } from '../frame/build-settings';
import { updateErrorText } from './update-error-keys';
import type { UpdateViewModel } from './update-view-model.svelte';

/** What the manual check asks of the controller. */
export interface ManualCheckController {
  askConfirm(message: string, confirmLabel?: string | null, cancelLabel?: string | null): Promise<boolean>;
  askAlert(message: string): Promise<boolean>;
  openExternalUrl(url: string): Promise<void>;
}

/**
 * The check-now button: checks, then answers in a dialog. A build without update
 * settings offers the product site's home page instead.
 */
export async function runManualCheck(app: ManualCheckController, updates: UpdateViewModel): Promise<void> {
  await updates.check();
  const view = updates.view;
  if (view.kind === 'error' && view.code === 'not_configured') {
    const open = await app.askConfirm(updateErrorText(view.code), translate('updates.openWebsite'), translate('updates.later'));
    if (open) await app.openExternalUrl(siteLinks(currentLocale()).website);
  } else if (view.kind === 'error') {
    await app.askAlert(updateErrorText(view.code));
  } else if (view.kind === 'upToDate') {
    await app.askAlert(translate('updates.upToDate', { version: APP_VERSION }));
  }
}
