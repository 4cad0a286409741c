import type { TourController } from './tour-controller.svelte';

/** The card of the open tour, or null. */
export function tourCard(): HTMLElement | null {
  return document.querySelector<HTMLElement>('[data-tour-card]');
}

function focusedCardButton(card: HTMLElement | null): boolean {
  const focused = document.activeElement;
  return Boolean(card && focused instanceof HTMLButtonElement && card.contains(focused));
}

/**
 * The tour's keys, for the root's key guard once it has stopped the key: the arrows and
 * Enter step, Escape skips, Tab stays among the card's buttons, and Space never reaches a cue.
 */
export function applyTourKeys(event: KeyboardEvent, tour: TourController, card: HTMLElement | null = tourCard()): void {
  switch (event.key) {
    case 'Escape':
      event.preventDefault();
      tour.skip();
      return;
    case 'ArrowRight':
      event.preventDefault();
      tour.next();
      return;
    case 'ArrowLeft':
      event.preventDefault();
      tour.back();
      return;
    case 'Enter':
      // A focused button acts by itself.
      if (focusedCardButton(card)) return;
      event.preventDefault();
      tour.next();
      return;
    case 'Tab': {
      if (!card) return;
      const buttons = [...card.querySelectorAll<HTMLButtonElement>('button')].filter((button) => !button.disabled);
      if (buttons.length === 0) return;
      event.preventDefault();
      const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const next = event.shiftKey
        ? at <= 0
          ? buttons.length - 1
          : at - 1
        : at < 0 || at === buttons.length - 1
          ? 0
          : at + 1;
      buttons[next].focus();
      return;
    }
  }
  if (event.code === 'Space' && !focusedCardButton(card)) event.preventDefault();
}
