import { afterEach, describe, expect, it } from 'vitest';
import { render } from 'vitest-browser-svelte';
import { userEvent } from 'vitest/browser';
import '../kit/style.css';
import { makeRig } from '../controller/testing/controller-rig';
import { audioFile } from '../controller/testing/audio-file';
import App from '../frame/App.svelte';
import { $, $$, flush } from '../frame/testing/frame-rig';
import { setLocale } from '../i18n';
import { controllerRestartGuard } from './controller-restart-guard';
import { CANDIDATE, ScriptedPort } from './testing/scripted-port';
import { UpdateViewModel } from './update-view-model.svelte';

let cleanup: (() => void) | null = null;
afterEach(() => {
  cleanup?.();
  cleanup = null;
  localStorage.clear();
});

/** The root over a real controller, with an update view model over a scripted port. */
async function mountWithUpdates(port = new ScriptedPort()) {
  setLocale('en');
  const rig = makeRig();
  const updates = new UpdateViewModel(port, controllerRestartGuard(rig.app));
  const host = document.createElement('div');
  host.id = 'app';
  document.body.append(host);
  const screen = await render(App, { target: host, props: { app: rig.app, updates } });
  cleanup = () => {
    screen.unmount();
    host.remove();
  };
  await flush();
  rig.app.showRecentProjects = false;
  await flush();
  return { ...rig, updates, port };
}

async function openHelp(app: { helpOpen: boolean }) {
  app.helpOpen = true;
  await flush();
  return $('.help-updates')!;
}

const statusText = () => $('.help-updates .help-section-status')?.textContent?.trim();
const checkNow = () => $$<HTMLButtonElement>('.help-updates .help-github-link').find((b) => b.textContent?.trim() === 'Check for updates');

describe('the updates section', () => {
  it('reads the not-configured text after the background check, without an alert; check-now offers the website', async () => {
    const port = new ScriptedPort();
    port.nextCheck = { kind: 'error', code: 'not_configured' };
    const { app, desktop } = await mountWithUpdates(port);
    expect(port.checks).toBe(1);
    expect(app.appModal).toBeNull();
    await openHelp(app);
    expect(statusText()).toBe("This build doesn't update itself; download new versions from the website.");
    await userEvent.click(checkNow()!);
    await flush();
    expect(app.appModal).toMatchObject({
      message: "This build doesn't update itself; download new versions from the website.",
      confirmLabel: 'Open the website',
      cancelLabel: 'Not now',
    });
    app.resolveAppModal(true);
    await flush();
    expect(desktop.calls).toContain('openExternalUrl https://orvane.quillmere.com/en/');
  });

  it('shows the up-to-date line with 0.10.0, and the same text as an alert after check-now', async () => {
    const port = new ScriptedPort();
    port.nextCheck = { kind: 'ok', candidate: null };
    const { app, updates } = await mountWithUpdates(port);
    await openHelp(app);
    expect(statusText()).toBe("You're on the latest version (0.10.0).");
    expect(updates.hasUpdate).toBe(false);
    await userEvent.click(checkNow()!);
    await flush();
    expect(app.appModal?.message).toBe("You're on the latest version (0.10.0).");
  });

  it('with manual updates shows only the open-download button, which opens the site', async () => {
    const port = new ScriptedPort();
    port.support = 'manual';
    const { app, desktop } = await mountWithUpdates(port);
    await openHelp(app);
    expect(statusText()).toBe('Version 0.11.0 is available.');
    expect($$('.help-updates .btn')).toHaveLength(0);
    expect($('.help-update-progress')).toBeNull();
    const open = $$<HTMLButtonElement>('.help-updates .help-github-link').find((b) => b.textContent?.includes('download page'))!;
    await userEvent.click(open);
    await flush();
    expect(desktop.calls).toContain(`openExternalUrl ${CANDIDATE.downloadUrl}`);
  });

  it('shows the download as a progress bar rounded half up, hiding check-now, then the install button', async () => {
    const port = new ScriptedPort();
    let finish!: () => void;
    let send!: (f: number) => void;
    port.download = (onProgress) =>
      new Promise((resolve) => {
        send = onProgress;
        finish = () => resolve({ ok: true });
      });
    const { app, updates } = await mountWithUpdates(port);
    await updates.init();
    await openHelp(app);
    await userEvent.click($<HTMLButtonElement>('.help-updates .btn.btn-small')!);
    await flush();
    for (const [fraction, shown] of [[0.374, 37], [0.125, 13], [0.995, 100]] as const) {
      send(fraction);
      await flush();
      const bar = $('.help-update-progress')!;
      expect(bar.getAttribute('role')).toBe('progressbar');
      expect([bar.getAttribute('aria-valuemin'), bar.getAttribute('aria-valuemax')]).toEqual(['0', '100']);
      expect(bar.getAttribute('aria-valuenow')).toBe(String(shown));
      expect((bar.firstElementChild as HTMLElement).style.width).toBe(`${shown}%`);
      expect(checkNow()).toBeUndefined();
    }
    finish();
    await flush();
    expect($('.help-update-progress')).toBeNull();
    const install = $<HTMLButtonElement>('.help-updates .btn.btn-small.primary')!;
    expect(install.textContent?.trim()).toBe('Install and restart');
    expect(checkNow()).toBeDefined();
  });

  it('a refused install because the preview plays reads the same text as a playing cue', async () => {
    const { app, updates } = await mountWithUpdates();
    await updates.init();
    await updates.download();
    await app.handleImportFiles([audioFile('bell.wav')]);
    await flush();
    app.togglePreview(app.library[0]);
    await flush();
    await openHelp(app);
    await userEvent.click($<HTMLButtonElement>('.help-updates .btn.primary')!);
    await flush();
    // The panel closed first, so the confirmation stands alone.
    expect(app.helpOpen).toBe(false);
    app.resolveAppModal(true);
    await flush();
    expect(updates.lastError).toBe('blocked_preview');
    await openHelp(app);
    expect($('.help-updates .help-section-error')?.textContent?.trim()).toBe('Stop playback and the preview before installing the update.');
    expect($('.help-updates .help-section-error')?.getAttribute('role')).toBe('alert');
  });

  it('a failed download with no_update and a failed install with download_failed both read the download text', async () => {
    const port = new ScriptedPort();
    port.nextDownload = { ok: false, code: 'no_update' };
    const { app, updates } = await mountWithUpdates(port);
    await updates.init();
    await updates.download();
    await openHelp(app);
    const error = () => $('.help-updates .help-section-error')?.textContent?.trim();
    expect(error()).toBe('The update download failed. Try again.');
    port.nextDownload = { ok: true };
    port.nextInstall = { ok: false, code: 'download_failed' };
    await updates.download();
    const installing = updates.install();
    await flush();
    app.resolveAppModal(true);
    await installing;
    await openHelp(app);
    expect(error()).toBe('The update download failed. Try again.');
    updates.lastError = 'something else';
    await flush();
    expect(error()).toBe("Couldn't check for updates right now.");
  });
});

describe('the update badge', () => {
  it('marks the menu button exactly while the view shows an available release', async () => {
    const port = new ScriptedPort();
    const { updates } = await mountWithUpdates(port);
    const button = () => $<HTMLButtonElement>('.topbar-actions .ov-btn')!;
    expect(button().classList.contains('menu-has-update')).toBe(true);
    expect(button().title).toBe('New version available — see Help');
    const dot = getComputedStyle(button(), '::after');
    expect(dot.backgroundColor).not.toBe('rgba(0, 0, 0, 0)');

    port.nextCheck = { kind: 'error', code: 'network' };
    await updates.check();
    await flush();
    expect(button().classList.contains('menu-has-update')).toBe(false);
    expect(button().title).toBe('Main menu');
  });
});
