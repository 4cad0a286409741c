import { afterEach, describe, expect, it } from 'vitest';
import { page, userEvent } from 'vitest/browser';
import '../kit/style.css';
import { setLocale } from '../i18n';
import { $, $$, flush, mountApp } from './testing/frame-rig';
import { centre, mouse, mouseClick } from '../cues/testing/real-input';

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  localStorage.clear();
});

async function workScreen(kind: 'desktop' | 'demo' = 'desktop') {
  mounted = await mountApp({ kind });
  await mounted.toWorkScreen();
  return mounted;
}

async function openMenu(): Promise<void> {
  $<HTMLButtonElement>('.topbar-actions .ov-btn')!.click();
  await flush();
}

const entries = () => $$<HTMLButtonElement>('.main-menu-popover > .btn');
const status = () => $('.save-status')!;

describe('the header', () => {
  it.each([
    { typed: '', stored: '' },
    { typed: 'x'.repeat(200), stored: 'x'.repeat(200) },
    { typed: '  Hamlet 🎭  ', stored: '  Hamlet 🎭  ' },
  ])('stores the committed name exactly as typed ($stored.length characters)', async ({ typed, stored }) => {
    const { app } = await workScreen();
    app.projectName = 'Old';
    await flush();
    const field = $<HTMLInputElement>('.project-name-input')!;
    await userEvent.fill(field, typed);
    expect(app.projectName).toBe('Old');
    field.blur();
    await flush();
    expect(app.projectName).toBe(stored);
  });

  it('commits the name on Enter, and a name set elsewhere replaces the field', async () => {
    const { app } = await workScreen();
    const field = $<HTMLInputElement>('.project-name-input')!;
    await userEvent.type(field, 'Lear{Enter}');
    await flush();
    expect(app.projectName).toBe('Lear');
    app.projectName = 'Opened elsewhere';
    await flush();
    expect(field.value).toBe('Opened elsewhere');
  });

  it('shows the save time as HH:MM, nothing without one, and a resting hint in its place', async () => {
    const { app } = await workScreen();
    app.saveState = 'saved';
    app.lastSavedAt = new Date(2026, 11, 15, 9, 5, 30);
    await flush();
    expect(status().textContent).toBe('✓ 09:05');
    expect(status().title).toBe('Automatically saved at 09:05');
    expect(status().classList).toContain('save-status-saved');
    app.lastSavedAt = null;
    await flush();
    expect(status().textContent).toBe('');

    await openMenu();
    entries()[2].dispatchEvent(new PointerEvent('pointerenter'));
    await flush();
    expect(status().textContent).toBe('Sound, language, audio output and project');
    expect([...status().classList]).toEqual(['hint', 'save-status', 'save-status-hint']);
    expect(getComputedStyle(status()).fontWeight).toBe('400');
    entries()[2].dispatchEvent(new PointerEvent('pointerleave'));
    await flush();
    expect(app.hoverHint).toBeNull();
    expect(status().classList).toContain('save-status-saved');
  });

  it.each([
    { state: 'unsaved', text: '● Unsaved', title: 'There are changes that have not been saved yet', color: 'rgb(220, 168, 62)' },
    { state: 'error', text: '⚠ Save failed', title: 'Could not autosave — see the alert or try saving manually', color: 'rgb(225, 92, 82)' },
  ] as const)('shows the $state save state with its text, tooltip and colour', async ({ state, text, title, color }) => {
    const { app } = await workScreen();
    app.saveState = state;
    await flush();
    expect(status().textContent).toBe(text);
    expect(status().title).toBe(title);
    expect([...status().classList]).toEqual(['hint', 'save-status', `save-status-${state}`]);
    await expect.poll(() => getComputedStyle(status()).color).toBe(color);
    expect(getComputedStyle(status()).fontWeight).toBe('600');
  });

  it.each(['Escape', 'a click outside', 'the Settings entry'])(
    'clears the hover hint when the menu closes by %s, so "⚠ Save failed" shows again',
    async (how) => {
      const { app } = await workScreen();
      app.saveState = 'error';
      await openMenu();
      const settingsEntry = entries().find((entry) => entry.textContent === 'Settings')!;
      const at = centre(settingsEntry);
      await mouse('mouseMoved', at.x, at.y, false);
      await flush();
      expect(status().textContent).toBe('Sound, language, audio output and project');
      if (how === 'Escape') await userEvent.keyboard('{Escape}');
      else if (how === 'a click outside') await mouseClick(at.x, window.innerHeight - 10);
      else await mouseClick(at.x, at.y);
      await flush();
      expect(app.mainMenuOpen).toBe(false);
      expect(app.hoverHint).toBeNull();
      expect(status().textContent).toBe('⚠ Save failed');
      expect(status().classList).toContain('save-status-error');
    },
  );

  it('clears the hover hint of a settings button when a click outside closes settings', async () => {
    const { app } = await workScreen();
    app.saveState = 'error';
    await openMenu();
    entries().find((entry) => entry.textContent === 'Settings')!.click();
    await flush();
    const save = $$<HTMLButtonElement>('.settings-actions .btn')[1];
    const at = centre(save);
    await mouse('mouseMoved', at.x, at.y, false);
    await flush();
    expect(app.hoverHint).not.toBeNull();
    await mouseClick(window.innerWidth / 2, window.innerHeight - 10);
    await flush();
    expect(app.settingsOpen).toBe(false);
    expect(status().textContent).toBe('⚠ Save failed');
  });

  it.each([
    { done: 1, total: 3, fill: '33%' },
    { done: 0, total: 0, fill: '0%' },
  ])('fills the progress strip to $fill at $done of $total', async ({ done, total, fill }) => {
    const { app } = await workScreen();
    app.busyProgress = { label: 'Importing', done, total };
    await flush();
    expect($('.progress-strip-label')!.textContent).toBe('Importing');
    expect($<HTMLElement>('.progress-strip-fill')!.style.width).toBe(fill);
  });

  it('draws the progress strip as a thin band under the top bar, the work area just below it', async () => {
    const { app } = await workScreen();
    const layoutTop = () => $('.layout')!.getBoundingClientRect().top;
    const before = layoutTop();
    app.busyProgress = { label: 'Importing 1 of 3', done: 1, total: 3 };
    await flush();
    const strip = $('.progress-strip')!.getBoundingClientRect();
    expect(strip.top).toBeCloseTo($('.topbar')!.getBoundingClientRect().bottom, 0);
    expect(strip.height).toBeLessThan(40);
    // The rows move by the strip alone, so a click aimed as the strip goes lands close by.
    expect(layoutTop() - before).toBeCloseTo(strip.height, 0);
  });

  it('closes the menu at the start of a complete export and shows "…" on its entry until it returns', async () => {
    const { app, desktop } = await workScreen();
    let release!: () => void;
    desktop.saveAnswers.push('/shows/All.ove');
    desktop.writeGate = new Promise((resolve) => (release = resolve));
    app.autosavePath = '/shows/All.ovp';
    await openMenu();
    expect(entries().map((entry) => entry.textContent)).toEqual(['Projects', 'Complete export', 'Settings', 'Help']);
    entries()[1].click();
    await flush();
    expect(app.mainMenuOpen).toBe(false);
    await openMenu();
    expect(entries()[1].textContent).toBe('…');
    expect(entries()[1].disabled).toBe(true);
    release();
    desktop.writeGate = null;
    await flush(30);
    expect(entries()[1].textContent).toBe('Complete export');
  });

  it('opens the menu over help, closing help', async () => {
    const { app } = await workScreen();
    app.helpOpen = true;
    await flush();
    await openMenu();
    expect([app.mainMenuOpen, app.helpOpen]).toEqual([true, false]);
    await openMenu();
    expect(app.mainMenuOpen).toBe(false);
  });
});

describe('the settings panel', () => {
  async function settings(kind: 'desktop' | 'demo' = 'desktop') {
    const rig = await workScreen(kind);
    await openMenu();
    entries().find((entry) => entry.textContent === 'Settings')!.click();
    await flush();
    return rig;
  }

  it.each([
    { before: 60, typed: '', fade: 60 },
    { before: 60, typed: '0', fade: 60 },
    { before: 500, typed: '', fade: 60 },
    { before: 500, typed: '0', fade: 60 },
    { before: 60, typed: '7', fade: 7 },
    { before: 60, typed: '2500', fade: 2500 },
  ])('commits a fade field of "$typed" over $before ms as $fade ms, and shows it', async ({ before, typed, fade }) => {
    const { app } = await settings();
    app.setFadeMs(before);
    await flush();
    const field = $<HTMLInputElement>('.fade-setting input[type="number"]')!;
    await userEvent.clear(field);
    if (typed) await userEvent.type(field, typed);
    field.blur();
    await flush();
    expect(app.fadeMs).toBe(fade);
    expect(field.value).toBe(String(fade));
  });

  it('follows the volume slider on every movement and shows the per-cent sign', async () => {
    const { app } = await settings();
    const slider = $<HTMLInputElement>('.volume-setting input[type="range"]')!;
    slider.value = '150';
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    await flush();
    expect(app.masterVolumePct).toBe(150);
    expect($('.volume-setting span')!.textContent).toBe('150%');
  });

  it('reads the auto-level readout from the playback status and the checkbox', async () => {
    const { app, engine } = await settings();
    const readout = () => $('.autolevel-readout')!.textContent;
    // What the engine reports is what the 200 ms refresh copies in as well.
    const report = (patch: Partial<typeof app.playbackStatus>) => {
      const status = { ...app.playbackStatus, ...patch };
      engine.getStatus = () => status;
      app.playback.status = status;
    };
    report({ autoLevelDb: 2.34 });
    await flush();
    expect(readout()).toBe('(+2.3 dB)');
    // Exactly 52 px, whatever the figure, so the line never shifts as the gain changes.
    const width = () => $('.autolevel-readout')!.getBoundingClientRect().width;
    expect(width()).toBe(52);
    report({ autoLevelDb: -12.5 });
    await flush();
    expect([readout(), width()]).toEqual(['(-12.5 dB)', 52]);
    report({ autoLevelDb: -0.04 });
    await flush();
    expect(readout()).toBe('(-0.0 dB)');
    $<HTMLInputElement>('.autolevel-setting input')!.click();
    await flush();
    expect(app.autoLevelEnabled).toBe(false);
    expect(readout()).toBe('');
    report({ skipAutoLevel: true });
    await flush();
    expect(readout()).toBe('(short cue, not levelled)');
  });

  it('switches every text to Portuguese at once, the language names excepted', async () => {
    await settings();
    const select = $<HTMLSelectElement>('.language-setting select')!;
    await userEvent.selectOptions(select, 'pt-BR');
    await flush();
    expect($('.fade-setting')!.textContent).toContain('Tempo de crossfade');
    expect($<HTMLInputElement>('.project-name-input')!.placeholder).toBe('Projeto sem nome');
    expect([...select.options].map((option) => option.text)).toEqual(['Português', 'English']);
    setLocale('en');
  });

  it('on the desktop offers the three project buttons, each closing settings first', async () => {
    const { app, desktop } = await settings();
    expect($$('.settings-actions .btn').map((button) => button.textContent)).toEqual(['New project', 'Save project', 'Open project']);
    expect($('.settings-desktop-only')).toBeNull();
    desktop.openAnswers.push(null);
    $$<HTMLButtonElement>('.settings-actions .btn')[2].click();
    await flush();
    expect(app.settingsOpen).toBe(false);
    // The open dialog was asked and answered.
    expect(desktop.openAnswers).toHaveLength(0);
  });

  it('in the web demo shows the projects hint, no project buttons and the no-autosave line', async () => {
    await settings('demo');
    expect($('.settings-desktop-only')!.textContent).toBe('Creating, opening and saving projects: available in the desktop app.');
    expect($$('.settings-actions .btn')).toHaveLength(0);
    expect($('.autosave-explanation')!.textContent!.trim()).toBe('Nothing is saved in the demo: changes are lost when the page closes.');
  });

  it('without output selection shows no device block; with it, the permission hints', async () => {
    const { app, page } = await settings();
    app.audioOutputSupported = false;
    await flush();
    expect($('.audio-output-setting')).toBeNull();
    app.audioOutputSupported = true;
    app.audioOutputDevices = [];
    await flush();
    expect($('.audio-output-setting option')!.textContent).toBe('System default');
    expect($$('.audio-output-hint')[0].textContent).toBe('Click Detect devices and allow access to see the names of the outputs.');
    app.audioOutputPermissionDenied = true;
    await flush();
    expect($$('.audio-output-hint')[0].textContent).toBe("Permission denied — couldn't see the device names.");
    app.audioOutputPermissionDenied = false;
    app.audioOutputDevices = [{ deviceId: 'usb', label: 'USB interface' }];
    app.audioOutputDeviceId = 'usb';
    await flush();
    expect($<HTMLSelectElement>('.audio-output-setting select')!.value).toBe('usb');
    expect($$('.audio-output-hint').map((hint) => hint.textContent)).toEqual([
      'Use it if the sound stops or glitches after a device change or after the computer slept.',
    ]);

    // The chosen device unplugged: still the one shown, marked as gone under the name it was listed with.
    let listed = [{ deviceId: 'usb', label: 'USB interface' }];
    page.mediaDevices = { enumerateDevices: async () => listed.map((device) => ({ kind: 'audiooutput', ...device })) };
    await app.loadAudioOutputDevices();
    listed = [{ deviceId: 'speakers', label: 'Speakers' }];
    await app.loadAudioOutputDevices();
    await flush();
    const select = $<HTMLSelectElement>('.audio-output-setting select')!;
    expect([...select.options].map((option) => [option.value, option.text])).toEqual([
      ['', 'System default'],
      ['speakers', 'Speakers'],
      ['usb', 'USB interface (disconnected)'],
    ]);
    expect(select.value).toBe('usb');
    app.audioOutputDevices = [{ deviceId: 'speakers', label: 'Speakers' }, { deviceId: 'usb', label: 'USB interface' }];
    await flush();
    expect([...select.options].map((option) => option.text)).toEqual(['System default', 'Speakers', 'USB interface']);
    expect(select.value).toBe('usb');
  });
});

describe('the help panel', () => {
  it('on the desktop shows the version, opens links through the opener and the cache size once loaded', async () => {
    const { app, desktop } = await workScreen();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const info = desktop.getAudioCacheInfo.bind(desktop);
    desktop.getAudioCacheInfo = async () => {
      await gate;
      return { ...(await info()), totalBytes: 1_572_864 };
    };
    await openMenu();
    entries().find((entry) => entry.textContent === 'Help')!.click();
    await flush();
    expect($('.help-version')!.textContent).toBe('Version 0.10.0');
    expect($('.help-cache-size')!.textContent).toBe('Space used: …');
    release();
    await flush();
    const size = new Intl.NumberFormat(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(1.5);
    expect($('.help-cache-size')!.textContent).toBe(`Space used: ${size} MB`);
    // The cache block is divided from what stands above it like every other section.
    const cache = getComputedStyle($('.help-cache-info')!);
    expect([cache.borderTopStyle, cache.borderTopWidth, cache.borderTopColor, cache.paddingTop]).toEqual(['solid', '1px', 'rgb(44, 56, 63)', '8px']);
    expect($$('a.help-github-link')).toHaveLength(0);
    $$<HTMLButtonElement>('button.help-github-link')[0].click();
    await flush();
    expect(desktop.calls).toContain('openExternalUrl https://orvane.quillmere.com/en/');
    expect(app.helpOpen).toBe(true);
  });

  it.each([
    { locale: 'en' as const, website: '/en/', license: '/en/license/' },
    { locale: 'pt-BR' as const, website: '/', license: '/license/' },
  ])('in $locale links to $website and $license', async ({ locale, website, license }) => {
    await workScreen('demo');
    setLocale(locale);
    mounted!.app.helpOpen = true;
    await flush();
    const links = $$<HTMLAnchorElement>('a.help-github-link').map((a) => new URL(a.href).pathname);
    expect(links).toEqual([website, license]);
    expect($('.help-cache-info')).toBeNull();
    setLocale('en');
  });
});

describe('the effects panel on the work screen', () => {
  it.each([861, 520])('at %i px keeps every slider right of its block\'s grip and label', async (width) => {
    await page.viewport(width, 800);
    try {
      mounted = await mountApp({ cues: 1 });
      await mounted.toWorkScreen();
      const { app } = mounted;
      app.updateCueSettings(app.timeline[0].id, {
        fadeInSec: 1,
        fx: { reverb: { on: true, mix: 0.3, size: 0.5 }, eq: { on: true, lowDb: 0, midDb: 0, highDb: 0 } },
      });
      $$<HTMLButtonElement>('.cue-item .cue-icon-btn')[1].click();
      await flush();
      const blocks = $$('.fx-params');
      expect(blocks.length).toBe(3);
      for (const block of blocks) {
        const label = block.querySelector('.fx-params-label')!.getBoundingClientRect();
        const grip = block.querySelector('.fx-grip')!.getBoundingClientRect();
        expect(grip.right).toBeLessThanOrEqual(label.left);
        for (const slider of block.querySelectorAll('.fx-slider')) {
          const box = slider.getBoundingClientRect();
          expect(box.left, `${block.dataset.fx} at ${width} px`).toBeGreaterThanOrEqual(label.right);
          expect(box.width).toBeGreaterThanOrEqual(140);
          expect(box.right).toBeLessThanOrEqual(block.getBoundingClientRect().right + 0.5);
        }
      }
    } finally {
      await page.viewport(1280, 800);
    }
  });
});
