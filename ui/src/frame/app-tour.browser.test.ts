import { afterEach, describe, expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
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
});
