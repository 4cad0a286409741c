import type { AppController } from '../controller/app-controller.svelte';
import { applyTourKeys } from '../tour/apply-tour-keys';
import type { TourController } from '../tour/tour-controller.svelte';

/** The controller's fields and calls the guard uses. */
export type GuardedApp = Pick<
  AppController,
  'newProjectModalOpen' | 'appModal' | 'closeNewProjectModal' | 'confirmNewProject' | 'resolveAppModal'
>;

/**
 * Keeps keys away from the show while a dialog, an alert or the tour is up. It listens on
 * the document in the capture phase, ahead of every control and of the transport keys
 * (bubble phase). It never cancels a key's default action: typing in a field and
 * activating a focused button still work. Answers the function that removes it.
 */
export function installKeyGuard(app: GuardedApp, tour: TourController | null, target: Document = document): () => void {
  const onKeyDown = (event: KeyboardEvent): void => {
    if (app.newProjectModalOpen) {
      event.stopPropagation();
      if (event.key === 'Escape') app.closeNewProjectModal();
      else if (event.key === 'Enter' && target.activeElement?.id === 'newProjectNameInput') void app.confirmNewProject();
      return;
    }
    if (app.appModal !== null) {
      event.stopPropagation();
      if (event.key === 'Escape') app.resolveAppModal(false);
      else if (event.key === 'Enter') {
        // The guard answers; the focused button must not answer the next request as well.
        event.preventDefault();
        app.resolveAppModal(true);
      }
      return;
    }
    if (tour?.active) {
      event.stopPropagation();
      applyTourKeys(event, tour);
    }
  };
  target.addEventListener('keydown', onKeyDown, true);
  return () => target.removeEventListener('keydown', onKeyDown, true);
}
