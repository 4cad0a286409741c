import { afterEach, describe, expect, it, vi } from 'vitest';
import { userEvent } from 'vitest/browser';
import '../kit/style.css';
import { $, $$, flush, mountApp, press } from './testing/frame-rig';
import { centre, mouseDrag } from '../cues/testing/real-input';
import type { RootUpdates } from './root-services';

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  localStorage.clear();
});

async function desktop(cues = 0) {
  mounted = await mountApp({ cues });
  await mounted.toWorkScreen();
  return mounted;
}

const plays = (engine: { calls: string[] }) => engine.calls.filter((call) => call === 'play').length;

describe('the key guard', () => {
  it('with the new-project dialog open lets Space type a blank into the name field and fires no cue', async () => {
    const { app, engine } = await desktop(2);
    app.openNewProjectModal();
    await flush();
    const field = $<HTMLInputElement>('#newProjectNameInput')!;
    expect(document.activeElement).toBe(field);
    await userEvent.keyboard('Act I');
    expect(field.value).toBe('Act I');
    expect(app.newProjectName).toBe('Act I');
    expect(plays(engine)).toBe(0);
  });

  it('with the dialog and an alert open at once: Escape closes the dialog under the alert, then Enter answers the alert', async () => {
    const { app, engine } = await desktop(2);
    await app.playCueAt(0);
    app.openNewProjectModal();
    const answer = app.askAlert('Autosave failed');
    await flush();
    const before = engine.calls.length;

    press('Escape');
    await flush();
    expect(app.newProjectModalOpen).toBe(false);
    expect(app.appModal?.message).toBe('Autosave failed');
    // The transport never heard it: the cue still sounds.
    expect(engine.calls.slice(before)).toEqual([]);

    press('Enter');
    await expect(answer).resolves.toBe(true);
    expect(engine.calls.slice(before)).toEqual([]);
  });

  it('with a cue sounding and an alert open, keeps Escape and the cue keys from the transport', async () => {
    const { app, engine } = await desktop(3);
    await app.playCueAt(0);
    const answer = app.askAlert('Autosave failed');
    await flush();
    const before = engine.calls.length;
    await userEvent.keyboard('2wQ');
    await flush();
    expect(engine.calls.slice(before)).toEqual([]);
    expect(app.currentCueIndex).toBe(0);
    await userEvent.keyboard('{Escape}');
    await expect(answer).resolves.toBe(false);
    await flush();
    // The alert took the key: the cue still sounds, neither paused nor stopped.
    expect(engine.calls.slice(before)).toEqual([]);
    expect(app.playbackStatus.paused).toBe(false);
  });

  it('answers a confirmation with Enter whichever button has the focus, and with Escape false', async () => {
    const { app } = await desktop();
    const first = app.askConfirm('Remove?', 'Remove', 'Cancel');
    await flush();
    $$<HTMLButtonElement>('.modal-actions .btn')[0].focus();
    press('Enter');
    await expect(first).resolves.toBe(true);

    const second = app.askConfirm('Remove again?', 'Remove', 'Cancel');
    await flush();
    press('Escape');
    await expect(second).resolves.toBe(false);
  });

  it.each([
    { cues: 5, plays: 0 },
    { cues: 7, plays: 1 },
  ])('the seventh cue key ("7") with $cues cues plays $plays cue', async ({ cues, plays: expected }) => {
    const { app, engine } = await desktop(cues);
    press('7');
    await flush();
    expect(plays(engine)).toBe(expected);
    if (expected) expect(app.currentCueIndex).toBe(6);
  });

  it('with the Create button focused, Enter creates through the button; in the name field, through the guard', async () => {
    const { app, desktop: store } = await desktop();
    store.saveAnswers.push('/shows/A.ovp', '/shows/B.ovp');
    app.openNewProjectModal();
    await flush();
    await userEvent.keyboard('A');
    press('Enter');
    await flush(20);
    expect(app.autosavePath).toBe('/shows/A.ovp');

    app.openNewProjectModal();
    await flush();
    await userEvent.keyboard('B');
    $<HTMLButtonElement>('.modal-actions .ov-btn-primary')!.focus();
    await userEvent.keyboard('{Enter}');
    await flush(20);
    expect(app.autosavePath).toBe('/shows/B.ovp');
    expect(app.projectName).toBe('B');
  });
});

describe('popovers and the transport', () => {
  it('Escape with the main menu open closes the menu and playback goes on', async () => {
    const { app, engine } = await desktop(1);
    await app.playCueAt(0);
    $<HTMLButtonElement>('.topbar-actions .ov-btn')!.click();
    await flush();
    expect($('.main-menu-popover')).not.toBeNull();
    const before = engine.calls.length;
    press('Escape');
    await flush();
    expect($('.main-menu-popover')).toBeNull();
    expect(app.mainMenuOpen).toBe(false);
    expect(engine.calls.slice(before)).toEqual([]);
  });

  it('Escape with settings open reaches the transport and leaves settings open', async () => {
    const { app, engine } = await desktop(1);
    await app.playCueAt(0);
    app.settingsOpen = true;
    await flush();
    press('Escape');
    await flush();
    expect(engine.calls.at(-1)).toBe('pause');
    expect($('.settings-popover')).not.toBeNull();
  });
});

describe('the right-click rule', () => {
  const rightClick = (target: Element) =>
    target.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 }));

  it('on the desktop start screen shows no menu at all', async () => {
    mounted = await mountApp();
    expect($('.recent-projects-screen')).not.toBeNull();
    expect(rightClick($('.recent-projects-screen')!)).toBe(false);
    await flush();
    expect(mounted.app.mainMenuOpen).toBe(false);
  });

  it('on the work screen closes settings and opens the menu, and a second right-click closes it', async () => {
    const { app } = await desktop();
    app.settingsOpen = true;
    app.hoverHint = 'x';
    await flush();
    expect(rightClick($('.layout')!)).toBe(false);
    await flush();
    expect([app.mainMenuOpen, app.settingsOpen, app.hoverHint]).toEqual([true, false, null]);
    expect($('.main-menu-popover')).not.toBeNull();
    // A text field's own menu is suppressed too.
    expect(rightClick($('.project-name-input')!)).toBe(false);
    await flush();
    expect(app.mainMenuOpen).toBe(false);
  });

  it('forgets a right-click made before the start screen shows, which opens no menu later', async () => {
    let showStart!: () => void;
    mounted = await mountApp({
      beforeMount: (rig) => {
        rig.app.init = () => new Promise<void>((resolve) => (showStart = resolve));
      },
    });
    const { app } = mounted;
    expect($('.recent-projects-screen, .topbar')).toBeNull();
    rightClick(document.body);
    app.helpOpen = true;
    await flush();
    app.showRecentProjects = true;
    showStart();
    await flush();
    expect([app.mainMenuOpen, app.settingsOpen, app.helpOpen]).toEqual([false, false, false]);
    await mounted.toWorkScreen();
    expect($('.topbar')).not.toBeNull();
    expect($('.popover')).toBeNull();
  });

  it('in the web demo leaves the browser its menu and changes nothing', async () => {
    mounted = await mountApp({ kind: 'demo' });
    expect(rightClick($('.layout')!)).toBe(true);
    await flush();
    expect(mounted.app.mainMenuOpen).toBe(false);
  });
});

describe('the frame', () => {
  it('is painted in the project colour, and a colour picked in the main menu recolours it at once', async () => {
    const { app, host } = await desktop();
    expect(getComputedStyle(host).borderTopColor).toBe('rgb(232, 89, 58)');
    $<HTMLButtonElement>('.topbar-actions .ov-btn')!.click();
    await flush();
    $<HTMLButtonElement>('.main-menu-popover .color-option[title="#0277bd"]')!.click();
    await flush();
    expect(app.projectColor).toBe('#0277bd');
    expect(app.mainMenuOpen).toBe(false);
    expect(getComputedStyle(host).borderTopColor).toBe('rgb(2, 119, 189)');
    expect(getComputedStyle(host).borderLeftColor).toBe('rgb(2, 119, 189)');
  });

  it('comes back from the start screen with the work screen built anew', async () => {
    const { app } = await desktop();
    app.autosavePath = '/shows/Open.ovp';
    app.openRecentProjectsScreen();
    await flush();
    expect($('.topbar')).toBeNull();
    $$<HTMLButtonElement>('.recent-projects-actions .btn').at(-1)!.click();
    await flush();
    expect($('.topbar')).not.toBeNull();
  });

  it.each(['the controller', 'the update service'])(
    'settles when the start-up of %s fails: the work screen shows and the background update check runs',
    async (failing) => {
      const checkInBackground = vi.fn(async () => {});
      const updates = {
        hasUpdate: false,
        init: failing === 'the update service' ? () => Promise.reject(new Error('no port')) : async () => {},
        checkInBackground,
      } as unknown as RootUpdates;
      mounted = await mountApp({
        updates,
        beforeMount: (rig) => {
          if (failing === 'the controller') rig.app.init = () => Promise.reject(new Error('disk gone'));
        },
      });
      await flush();
      expect(checkInBackground).toHaveBeenCalledTimes(1);
      if (failing === 'the controller') expect($('.topbar')).not.toBeNull();
    },
  );

  it('reports its mount, then the start screen and the work screen with its rows, to the marks it is given', async () => {
    const heard: string[] = [];
    const marks = { reached: (mark: string) => heard.push(mark), screenPainted: (screen: string) => heard.push(`${screen} painted`) };
    mounted = await mountApp({ cues: 2, marks });
    await mounted.toWorkScreen();
    expect([...new Set(heard)]).toEqual(['root-mounted', 'start-screen painted', 'work-screen painted']);
  });

  it('in the web demo shows the banner above the work screen and no start screen', async () => {
    mounted = await mountApp({ kind: 'demo' });
    expect($('.demo-banner')?.getAttribute('role')).toBe('note');
    expect($('.recent-projects-screen')).toBeNull();
    expect($('.demo-download')?.getAttribute('href')).toMatch(/\/en\/#downloads$/);
  });
});

describe('the focus after a drag or an alert', () => {
  it('after a trim handle is dragged, Space fires the next cue instead of typing into the search field', async () => {
    const { app, engine } = await desktop(2);
    const search = $<HTMLInputElement>('.library-search')!;
    await userEvent.click(search);
    await userEvent.keyboard('cue');
    const handle = $('.cue-item .trim-handle-end')!;
    const from = centre(handle);
    await mouseDrag([from, { x: from.x - 40, y: from.y }]);
    await flush();
    expect(app.timeline[0].end).toBeLessThan(1);
    await userEvent.keyboard(' ');
    await flush();
    expect(search.value).toBe('cue');
    expect(plays(engine)).toBe(1);
    expect(app.currentCueIndex).toBe(0);
  });

  it('gives the focus back to the field it took it from once the alert is answered, so what is typed on is not fired', async () => {
    const { app, engine } = await desktop(3);
    await app.playCueAt(0);
    const search = $<HTMLInputElement>('.library-search')!;
    await userEvent.click(search);
    await userEvent.keyboard('cue');
    const answer = app.askAlert('Autosave failed');
    await flush();
    await userEvent.keyboard('{Enter}');
    await expect(answer).resolves.toBe(true);
    await flush();
    const before = engine.calls.length;
    await userEvent.keyboard('-2 w');
    await flush();
    expect(search.value).toBe('cue-2 w');
    expect(engine.calls.slice(before)).toEqual([]);
    expect(app.currentCueIndex).toBe(0);
  });
});
