import { afterEach, describe, expect, it } from 'vitest';
import { render } from 'vitest-browser-svelte';
import '../kit/style.css';
import { makeRig } from '../controller/testing/controller-rig';
import { setLocale, translate } from '../i18n';
import { NewsletterController } from '../newsletter/newsletter-controller.svelte';
import { NewsletterPreference } from '../newsletter/newsletter-preference';
import { MemoryStorage } from '../newsletter/testing/memory-storage';
import App from './App.svelte';
import { page, userEvent } from 'vitest/browser';
import { $, flush, mountApp } from './testing/frame-rig';

let cleanup: (() => void) | null = null;
afterEach(() => {
  cleanup?.();
  cleanup = null;
});

/** The desktop root with a newsletter whose invite is due at this start. */
async function desktopWithInviteDue() {
  setLocale('en');
  const rig = makeRig();
  const storage = new MemoryStorage();
  storage.setItem('ov_newsletter_v1', JSON.stringify({ firstSeenAt: 0 }));
  const newsletter = new NewsletterController(
    { subscribe: async () => ({ ok: true }) },
    new NewsletterPreference(() => storage),
    () => 'en',
    () => 4 * 86_400_000,
  );
  const host = document.createElement('div');
  host.id = 'app';
  document.body.append(host);
  const screen = await render(App, { target: host, props: { app: rig.app, tour: null, newsletter } });
  cleanup = () => {
    screen.unmount();
    host.remove();
  };
  await flush();
  return rig;
}

describe('the newsletter invite answered over the start screen', () => {
  it('shows the help panel once a project is open, after a yes', async () => {
    const { app } = await desktopWithInviteDue();
    expect(app.showRecentProjects).toBe(true);
    expect(app.appModal?.message).toBe(translate('news.invite.message'));

    $<HTMLButtonElement>('.modal-actions .btn.primary')!.click();
    await flush();
    expect(app.helpOpen).toBe(true);

    // The operator opens a project: the work screen with its header is built.
    app.showRecentProjects = false;
    await flush();
    expect(app.helpOpen).toBe(true);
    expect($('.help-popover')).not.toBeNull();
  });
});

describe('a drag that starts in a dialog box and ends on the dark area around it', () => {
  const dragOut = (from: string) =>
    userEvent.dragAndDrop(page.elementLocator($(from)!), page.elementLocator($('.modal-overlay')!), {
      sourcePosition: { x: 4, y: 8 },
      targetPosition: { x: 5, y: 5 },
    } as never);

  it('selecting the typed name keeps the new-project dialog and its name', async () => {
    const mounted = await mountApp();
    cleanup = () => mounted.unmount();
    await mounted.toWorkScreen();
    const { app } = mounted;
    app.openNewProjectModal();
    await flush();
    await userEvent.keyboard('Opening night');
    await dragOut('#newProjectNameInput');
    await flush();
    expect(app.newProjectModalOpen).toBe(true);
    expect(app.newProjectName).toBe('Opening night');
  });

  it('selecting the message leaves a confirmation unanswered', async () => {
    const mounted = await mountApp();
    cleanup = () => mounted.unmount();
    await mounted.toWorkScreen();
    let answer: boolean | null = null;
    void mounted.app.askConfirm('Remove "Intro"?', 'Remove', 'Cancel').then((value) => (answer = value));
    await flush();
    await dragOut('#appModalMessage');
    await flush();
    expect(answer).toBeNull();
    expect(mounted.app.appModal?.message).toBe('Remove "Intro"?');
  });
});

describe('a request that replaces another while a key is down on its button', () => {
  it('is not answered by the Space meant for the one it replaced', async () => {
    const mounted = await mountApp();
    cleanup = () => mounted.unmount();
    await mounted.toWorkScreen();
    const { app } = mounted;
    const first = app.askAlert('Autosave failed');
    await flush();
    expect(document.activeElement?.textContent).toBe('OK');

    await userEvent.keyboard('{Space>}');
    // A hand-over from the shell asks its own question before the key comes up.
    let second: boolean | null = null;
    void app.askConfirm('Import "Tour.ove"?', 'Import', 'Cancel').then((value) => (second = value));
    await flush();
    expect(app.appModal?.message).toBe('Import "Tour.ove"?');
    await userEvent.keyboard('{/Space}');
    await flush();

    await expect(first).resolves.toBe(false);
    expect(second).toBeNull();
    expect(app.appModal?.message).toBe('Import "Tour.ove"?');
  });
});
