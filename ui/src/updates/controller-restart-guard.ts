import type { RestartPreparation } from '../controller/restart-preparation';
import { translate } from '../i18n';
import type { RestartGuard } from './restart-guard';

/** The controller operations the restart guard forwards to. */
export interface RestartGuardController {
  askConfirm(message: string, confirmLabel?: string | null, cancelLabel?: string | null): Promise<boolean>;
  prepareForRestart(): Promise<RestartPreparation>;
  releaseRestartLock(): void;
}

/** The restart guard over the controller; texts are looked up at each call, in the current language. */
export function controllerRestartGuard(app: RestartGuardController): RestartGuard {
  return {
    confirm: (version) =>
      app.askConfirm(translate('updates.confirmRestart', { version }), translate('updates.restartNow'), translate('updates.later')),
    prepare: () => app.prepareForRestart(),
    release: () => app.releaseRestartLock(),
  };
}
