import type { AppController } from '../../controller/app-controller.svelte';
import { translate, type TranslationKey } from '../../i18n';

/** A popover entry's hint: shown in the save status's place while the pointer rests on it. */
export function hoverHintHandlers(app: Pick<AppController, 'hoverHint'>, key: TranslationKey) {
  return {
    onpointerenter: () => (app.hoverHint = translate(key)),
    onpointerleave: () => (app.hoverHint = null),
  };
}

/**
 * Clears the hint when the calling panel goes, however its popover closes: the entry under
 * the pointer goes with it and sends no pointer leave, and the hint would hide the save status.
 */
export function clearHoverHintOnClose(app: () => Pick<AppController, 'hoverHint'>): void {
  $effect(() => () => {
    app().hoverHint = null;
  });
}
