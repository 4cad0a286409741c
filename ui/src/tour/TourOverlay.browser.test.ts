import '../kit/style.css';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { page, userEvent } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import { translate } from '../i18n/translate';
import { fontsLoaded } from '../kit/testing/fonts-loaded';
import { applyTourKeys } from './apply-tour-keys';
import { TourController } from './tour-controller.svelte';
import TourOverlay from './TourOverlay.svelte';
import { TourPreference } from './tour-preference';

const frames = async (count = 3) => {
  for (let i = 0; i < count; i++) await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
};

/** A page with the given targets placed absolutely, the overlay, and the root's guard for the tour. */
async function tourPage(targets: Record<string, { left: number; top: number; width: number; height: number }>, width = 1280, height = 800) {
  await page.viewport(width, height);
  document.body.style.margin = '0';
  for (const [name, box] of Object.entries(targets)) {
    const el = document.createElement('div');
    el.dataset.tour = name;
    el.style.cssText = `position: absolute; left: ${box.left}px; top: ${box.top}px; width: ${box.width}px; height: ${box.height}px;`;
    document.body.append(el);
  }
  const field = document.createElement('input');
  field.id = 'projectName';
  document.body.append(field);
  const storage = new Map<string, string>();
  const tour = new TourController(
    { desktop: true, demo: false, canImportAudio: true, canSaveProject: true },
    new TourPreference(() => ({ getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) }) as unknown as Storage),
  );
  const transportKeys: string[] = [];
  const guard = (event: KeyboardEvent) => {
    if (!tour.active) return;
    event.stopPropagation();
    applyTourKeys(event, tour);
  };
  const transport = (event: KeyboardEvent) => transportKeys.push(event.code);
  document.addEventListener('keydown', guard, true);
  document.addEventListener('keydown', transport);
  await render(TourOverlay, { props: { tour } });
  const card = () => document.querySelector<HTMLElement>('[data-tour-card]');
  const show = async (step: number) => {
    if (!tour.active) tour.start();
    tour.stepIndex = step;
    flushSync();
    // The card's height follows its text once the fonts are in, and its place follows the height.
    await fontsLoaded();
    await frames();
  };
  const cleanup = () => {
    document.removeEventListener('keydown', guard, true);
    document.removeEventListener('keydown', transport);
  };
  return { tour, card, show, field, transportKeys, cleanup };
}

let done: (() => void) | null = null;
afterEach(() => {
  done?.();
  document.body.replaceChildren();
});

describe('the tour overlay in a real browser', () => {
  it('rings the target 6 px out and puts the card 18 px below it', async () => {
    const rig = await tourPage({ library: { left: 40, top: 60, width: 320, height: 200 } });
    done = rig.cleanup;
    await rig.show(1);
    const ring = document.querySelector('.tour-spotlight')!.getBoundingClientRect();
    expect([ring.left, ring.top, ring.width, ring.height]).toEqual([34, 54, 332, 212]);
    const card = rig.card()!.getBoundingClientRect();
    expect([card.left, card.top]).toEqual([40, 278]);
    expect(document.querySelector('.tour-overlay')!.classList.contains('tour-overlay-dim')).toBe(false);
    expect(document.activeElement).toBe(rig.card());
    expect(rig.card()!.querySelector('.tour-progress')!.textContent).toContain(translate('tour.progress', { current: 2, total: 10 }));
  });

  it('keeps the ring of a target along the window\'s edge inside the window', async () => {
    const rig = await tourPage({ library: { left: 0, top: 60, width: 320, height: 200 } });
    done = rig.cleanup;
    await rig.show(1);
    const ring = document.querySelector('.tour-spotlight')!.getBoundingClientRect();
    expect([ring.left, ring.top, ring.width, ring.height]).toEqual([2, 54, 324, 212]);
  });

  it('places the card above a target near the bottom, beside a tall one, and at the bottom centre when nothing fits', async () => {
    const rig = await tourPage({
      statusbar: { left: 0, top: 680, width: 1280, height: 120 },
      'cue-row': { left: 40, top: 20, width: 300, height: 760 },
      'cue-trim': { left: 900, top: 20, width: 370, height: 760 },
      'cue-actions': { left: 10, top: 10, width: 1260, height: 780 },
    });
    done = rig.cleanup;
    const place = async (step: number) => {
      await rig.show(step);
      return rig.card()!.getBoundingClientRect();
    };
    const above = await place(7);
    expect(above.bottom).toBeCloseTo(680 - 18, 0);
    const right = await place(4);
    expect([right.left, right.top]).toEqual([340 + 18, 20]);
    const left = await place(5);
    expect(left.right).toBeCloseTo(900 - 18, 0);
    const bottom = await place(6);
    expect(bottom.bottom).toBeCloseTo(800 - 16, 0);
    expect(bottom.left + bottom.width / 2).toBeCloseTo(640, 0);
  });

  it('centres the card over a dimmed window for a step whose target is missing or empty', async () => {
    const rig = await tourPage({ 'library-search': { left: 0, top: 0, width: 0, height: 30 } });
    done = rig.cleanup;
    await rig.show(2);
    expect(document.querySelector('.tour-spotlight')).toBeNull();
    expect(document.querySelector('.tour-overlay')!.classList.contains('tour-overlay-dim')).toBe(true);
    expect(rig.card()!.classList.contains('tour-card-center')).toBe(true);
    const box = rig.card()!.getBoundingClientRect();
    expect(box.left + box.width / 2).toBeCloseTo(640, 0);
    expect(box.top + box.height / 2).toBeCloseTo(400, 0);
  });

  it('is a bottom sheet at 500 px, still ringing its target', async () => {
    const rig = await tourPage({ library: { left: 0, top: 60, width: 500, height: 200 } }, 500, 800);
    done = rig.cleanup;
    await rig.show(1);
    expect(rig.card()!.classList.contains('tour-card-sheet')).toBe(true);
    const box = rig.card()!.getBoundingClientRect();
    expect([box.left, 500 - box.right, 800 - box.bottom]).toEqual([16, 16, 16]);
    expect(document.querySelector('.tour-spotlight')).not.toBeNull();
  });

  it('follows a target scrolled inside a panel', async () => {
    const rig = await tourPage({});
    done = rig.cleanup;
    const panel = document.createElement('div');
    panel.style.cssText = 'position: absolute; left: 0; top: 0; width: 600px; height: 400px; overflow-y: auto;';
    panel.innerHTML = '<div style="height: 300px"></div><div data-tour="statusbar" style="height: 80px"></div><div style="height: 2000px"></div>';
    document.body.append(panel);
    await rig.show(7);
    panel.scrollTop = 100;
    await frames();
    // The ring eases to its new place over 0.15 s.
    await new Promise((resolve) => setTimeout(resolve, 250));
    expect(document.querySelector('.tour-spotlight')!.getBoundingClientRect().top).toBeCloseTo(300 - 100 - 6, 0);
  });

  it('keys: Enter on Back goes back, Enter on the card forward, Space fires nothing, Tab stays in the card', async () => {
    const rig = await tourPage({});
    done = rig.cleanup;
    await rig.show(3);
    await userEvent.keyboard('{Enter}');
    await frames();
    expect(rig.tour.stepIndex).toBe(4);
    expect(document.activeElement).toBe(rig.card());
    await userEvent.keyboard(' ');
    expect(rig.tour.stepIndex).toBe(4);
    expect(rig.transportKeys).toEqual([]);
    await userEvent.keyboard('{Tab}');
    expect(document.activeElement?.textContent?.trim()).toBe(translate('tour.skip'));
    await userEvent.keyboard('{Tab}');
    expect(document.activeElement?.textContent?.trim()).toBe(translate('tour.back'));
    await userEvent.keyboard('{Enter}');
    await frames();
    expect(rig.tour.stepIndex).toBe(3);
    await userEvent.keyboard('{ArrowRight}{ArrowRight}{ArrowLeft}');
    expect(rig.tour.stepIndex).toBe(4);
  });

  it('gives the focus back to the field that had it, and skips on Escape', async () => {
    const rig = await tourPage({});
    done = rig.cleanup;
    rig.field.focus();
    await rig.show(0);
    expect(document.activeElement).toBe(rig.card());
    expect((rig.card()!.querySelector('.btn:not(.tour-skip):not(.primary)') as HTMLButtonElement).disabled).toBe(true);
    await userEvent.keyboard('{Escape}');
    await frames();
    expect(rig.tour.active).toBe(false);
    expect(rig.card()).toBeNull();
    expect(document.activeElement).toBe(rig.field);
  });
});
