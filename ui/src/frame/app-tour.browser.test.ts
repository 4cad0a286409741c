import { afterEach, describe, expect, it } from 'vitest';
import { page, userEvent } from 'vitest/browser';
import '../kit/style.css';
import { translate } from '../i18n';
import { $, $$, flush, mountApp, press } from './testing/frame-rig';

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  localStorage.clear();
});

const plays = (engine: { calls: string[] }) => engine.calls.filter((call) => call === 'play').length;

describe('the tour on the work screen', () => {
  it('waits while a cue is paused, starts as soon as it is stopped, and its keys never reach the show', async () => {
    mounted = await mountApp({ cues: 2, tour: true });
    const { app, tour, engine } = mounted;
    // The start screen holds it back on the desktop.
    await flush();
    expect(tour!.active).toBe(false);
    await app.playCueAt(0);
    app.onEscape();
    await mounted.toWorkScreen();
    expect(app.playbackStatus.paused).toBe(true);
    expect(tour!.active).toBe(false);

    app.onEscape();
    await flush();
    expect(tour!.active).toBe(true);
    expect($('[data-tour-card]')).not.toBeNull();
    const before = plays(engine);
    press(' ');
    press('2');
    await flush();
    expect(plays(engine)).toBe(before);
    press('ArrowRight');
    await flush();
    expect(tour!.stepIndex).toBe(1);
    expect($('.tour-spotlight')).not.toBeNull();
    press('Escape');
    await flush();
    expect(tour!.active).toBe(false);
    expect(localStorage.getItem('test.ov_tour_seen_v1')).toBe('skipped');
    // Keys go to the show again.
    press('2');
    await flush();
    expect(app.currentCueIndex).toBe(1);
  });

  it('the main menu entry shows its hint and starts the tour again from step 1, seen or not', async () => {
    localStorage.setItem('test.ov_tour_seen_v1', 'done');
    mounted = await mountApp({ cues: 1, tour: true });
    await mounted.toWorkScreen();
    const { app, tour } = mounted;
    expect(tour!.active).toBe(false);
    await userEvent.click($('.topbar-actions .ov-btn')!);
    await flush();
    const entry = $$<HTMLButtonElement>('.main-menu-popover .btn').find((button) => button.textContent?.includes(translate('menu.tour')))!;
    await userEvent.hover(entry);
    expect($('.save-status')?.textContent?.trim()).toBe(translate('menuHint.tour'));
    await userEvent.click(entry);
    await flush();
    expect([tour!.active, tour!.stepIndex, app.mainMenuOpen, app.hoverHint]).toEqual([true, 0, false, null]);
    expect($('[data-tour-card] #tourTitle')?.textContent).toBe(translate('tour.welcome.title'));
  });

  it('stacks an alert above the tour, and the tour above the main menu and its backdrop', async () => {
    mounted = await mountApp({ tour: true });
    const { app, tour } = mounted;
    await mounted.toWorkScreen();
    await flush();
    if (!tour!.active) tour!.start();
    app.mainMenuOpen = true;
    void app.askAlert('Autosave failed');
    await flush();
    const layers = ['.popover-backdrop', '.main-menu-popover', '.tour-overlay', '.modal-overlay'].map((selector) => {
      const style = getComputedStyle($(selector)!);
      return { selector, z: style.zIndex, position: style.position, background: style.backgroundColor };
    });
    expect(layers).toEqual([
      { selector: '.popover-backdrop', z: '25', position: 'fixed', background: 'rgba(0, 0, 0, 0.45)' },
      expect.objectContaining({ selector: '.main-menu-popover', z: '30', position: 'fixed' }),
      { selector: '.tour-overlay', z: '35', position: 'fixed', background: 'rgba(0, 0, 0, 0.6)' },
      { selector: '.modal-overlay', z: '40', position: 'fixed', background: 'rgba(0, 0, 0, 0.55)' },
    ]);
    // What the pointer meets over the menu: the alert first, and under it the tour, not the menu.
    const menu = $('.main-menu-popover')!.getBoundingClientRect();
    const at = [menu.left + 5, menu.top + 5] as const;
    expect(document.elementFromPoint(...at)!.closest('.modal-overlay')).not.toBeNull();
    app.resolveAppModal(true);
    await flush();
    expect(document.elementFromPoint(...at)!.closest('.tour-overlay')).not.toBeNull();
  });

  it.each([1280, 861, 520])('at %i px keeps every spotlight inside the window and never covers its target with the card', async (width) => {
    await page.viewport(width, 800);
    try {
      mounted = await mountApp({ cues: 2, tour: true });
      const { tour } = mounted;
      await mounted.toWorkScreen();
      await flush();
      if (!tour!.active) tour!.start();
      await flush();
      for (let step = 0; step < tour!.steps.length; step++) {
        await flush();
        const label = `${tour!.step.id} at ${width} px`;
        const spot = $('.tour-spotlight')?.getBoundingClientRect();
        const card = $('[data-tour-card]')!.getBoundingClientRect();
        if (spot) {
          expect(spot.left, label).toBeGreaterThanOrEqual(2);
          expect(spot.top, label).toBeGreaterThanOrEqual(2);
          expect(spot.right, label).toBeLessThanOrEqual(window.innerWidth - 2);
          expect(spot.bottom, label).toBeLessThanOrEqual(window.innerHeight - 2);
        }
        if (tour!.step.target === 'statusbar') {
          const bar = $('.statusbar')!.getBoundingClientRect();
          const overlap = Math.min(card.bottom, bar.bottom) - Math.max(card.top, bar.top);
          expect(overlap, label).toBeLessThanOrEqual(0);
        }
        tour!.next();
      }
    } finally {
      await page.viewport(1280, 800);
    }
  });
});
