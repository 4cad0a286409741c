import { afterEach, describe, expect, it } from 'vitest';
import { applyTourKeys } from './apply-tour-keys';
import { TourController } from './tour-controller.svelte';
import { TourPreference } from './tour-preference';

function tourAt(step: number): TourController {
  const storage = { getItem: () => null, setItem: () => {} };
  const tour = new TourController(
    { desktop: true, demo: false, canImportAudio: true, canSaveProject: true },
    new TourPreference(() => storage as unknown as Storage),
  );
  tour.start();
  tour.stepIndex = step;
  return tour;
}

/** A card with the buttons the overlay shows on that step. */
function card(tour: TourController): HTMLElement {
  const el = document.createElement('div');
  el.setAttribute('data-tour-card', '');
  el.tabIndex = -1;
  const names = tour.isLast ? ['back', 'next'] : ['skip', 'back', 'next'];
  for (const name of names) {
    const button = document.createElement('button');
    button.dataset.name = name;
    button.disabled = name === 'back' && tour.isFirst;
    el.append(button);
  }
  document.body.append(el);
  return el;
}

function press(key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  return new KeyboardEvent('keydown', { key, cancelable: true, ...init });
}

const focusedName = (): string | undefined => (document.activeElement as HTMLElement | null)?.dataset?.name;

afterEach(() => document.body.replaceChildren());

describe('the tour keys', () => {
  it.each([
    ['Escape', 3, false, 3],
    ['ArrowRight', 3, true, 4],
    ['ArrowLeft', 3, true, 2],
  ])('%s on step %s cancels its default and leaves the tour active %s at %s', (key, step, active, index) => {
    const tour = tourAt(step);
    const event = press(key);
    applyTourKeys(event, tour, card(tour));
    expect([event.defaultPrevented, tour.active, tour.stepIndex]).toEqual([true, active, index]);
  });

  it('Enter goes forward from the card itself but lets a focused button act', () => {
    const tour = tourAt(3);
    const el = card(tour);
    el.focus();
    const onCard = press('Enter');
    applyTourKeys(onCard, tour, el);
    expect([onCard.defaultPrevented, tour.stepIndex]).toEqual([true, 4]);
    el.querySelector<HTMLButtonElement>('[data-name="back"]')!.focus();
    const onBack = press('Enter');
    applyTourKeys(onBack, tour, el);
    expect([onBack.defaultPrevented, tour.stepIndex]).toEqual([false, 4]);
  });

  it('Space is swallowed unless a card button takes it', () => {
    const tour = tourAt(2);
    const el = card(tour);
    el.focus();
    const onCard = press(' ', { code: 'Space' });
    applyTourKeys(onCard, tour, el);
    expect([onCard.defaultPrevented, tour.stepIndex]).toEqual([true, 2]);
    el.querySelector('button')!.focus();
    const onButton = press(' ', { code: 'Space' });
    applyTourKeys(onButton, tour, el);
    expect(onButton.defaultPrevented).toBe(false);
  });

  it('Tab cycles the enabled buttons with wrap-around, skipping a disabled Back', () => {
    const first = tourAt(0);
    const el = card(first);
    el.focus();
    const order: (string | undefined)[] = [];
    for (let i = 0; i < 3; i++) {
      applyTourKeys(press('Tab'), first, el);
      order.push(focusedName());
    }
    expect(order).toEqual(['skip', 'next', 'skip']);
    applyTourKeys(press('Tab', { shiftKey: true }), first, el);
    expect(focusedName()).toBe('next');
  });

  it('on the last step Tab moves between Back and Finish only, Shift+Tab from outside to the last', () => {
    const last = tourAt(9);
    const el = card(last);
    el.focus();
    applyTourKeys(press('Tab', { shiftKey: true }), last, el);
    expect(focusedName()).toBe('next');
    applyTourKeys(press('Tab'), last, el);
    expect(focusedName()).toBe('back');
    applyTourKeys(press('Tab'), last, el);
    expect(focusedName()).toBe('next');
  });

  it('other keys are left alone', () => {
    const tour = tourAt(1);
    const event = press('a');
    applyTourKeys(event, tour, card(tour));
    expect([event.defaultPrevented, tour.stepIndex]).toEqual([false, 1]);
  });
});
