import { describe, expect, it } from 'vitest';
import { setLocale } from '../i18n/locale-store.svelte';
import { translate } from '../i18n/translate';
import { IDLE_STATUS } from '../model/playback-status';
import { inviteRig, type InviteHost } from './testing/invite-rig.svelte';

const PLAYING = { ...IDLE_STATUS, cueId: 'c1', playing: true };
const PAUSED = { ...IDLE_STATUS, cueId: 'c1', paused: true };

type Blocker = [string, (host: InviteHost, tour: { active: boolean }) => void, (host: InviteHost, tour: { active: boolean }) => void];

const BLOCKERS: Blocker[] = [
  ['a cue playing', (h) => (h.playbackStatus = PLAYING), (h) => (h.playbackStatus = IDLE_STATUS)],
  ['a cue paused', (h) => (h.playbackStatus = PAUSED), (h) => (h.playbackStatus = IDLE_STATUS)],
  ['the preview playing', (h) => (h.previewPlaying = true), (h) => (h.previewPlaying = false)],
  ['the help panel open', (h) => (h.helpOpen = true), (h) => (h.helpOpen = false)],
  ['the settings panel open', (h) => (h.settingsOpen = true), (h) => (h.settingsOpen = false)],
  ['the main menu open', (h) => (h.mainMenuOpen = true), (h) => (h.mainMenuOpen = false)],
  ['the new-project dialog open', (h) => (h.newProjectModalOpen = true), (h) => (h.newProjectModalOpen = false)],
  ['a long flow in progress', (h) => (h.busyProgress = { label: '…', done: 1, total: 3 }), (h) => (h.busyProgress = null)],
  ['an alert pending', (h) => void h.askConfirm('other'), (h) => h.dialogs.resolve(false)],
  ['the tour active', (_, t) => (t.active = true), (_, t) => (t.active = false)],
];

describe('the newsletter invite', () => {
  it('waits for start-up to settle, then asks once with its three texts', () => {
    setLocale('en');
    const rig = inviteRig();
    expect(rig.host.appModal).toBeNull();
    rig.change(() => (rig.root.ready = true));
    expect(rig.host.appModal).toMatchObject({
      message: 'Want an email when there is news about Orvane? It is entirely optional, and you can sign up later in Help.',
      confirmLabel: 'Sign me up',
      cancelLabel: 'Not now',
    });
    // Stored before the operator answers.
    expect(rig.preference.choice()).toBe('declined');
    rig.change(() => rig.host.dialogs.resolve(false));
    rig.change(() => (rig.host.mainMenuOpen = true));
    rig.change(() => (rig.host.mainMenuOpen = false));
    expect(rig.host.appModal).toBeNull();
    rig.stop();
  });

  it.each(BLOCKERS)('asks nothing while %s, and asks at once when it ends', (_, block, unblock) => {
    const rig = inviteRig();
    rig.change(() => block(rig.host, rig.tour));
    const pending = rig.host.appModal;
    rig.change(() => (rig.root.ready = true));
    expect(rig.host.appModal).toBe(pending);
    expect(rig.newsletter.invitePending).toBe(true);
    rig.change(() => unblock(rig.host, rig.tour));
    expect(rig.host.appModal?.message).toBe(translate('news.invite.message'));
    expect(rig.newsletter.invitePending).toBe(false);
    expect(rig.preference.choice()).toBe('declined');
    rig.stop();
  });

  it('opens the help panel on a yes and leaves it closed on a later', async () => {
    for (const [answer, open] of [[true, true], [false, false]] as const) {
      const rig = inviteRig();
      rig.change(() => (rig.root.ready = true));
      rig.change(() => rig.host.dialogs.resolve(answer));
      // The answer arrives, then the panel opens in a task of its own.
      await Promise.resolve();
      await new Promise((settled) => setTimeout(settled, 0));
      expect(rig.host.helpOpen).toBe(open);
      expect(rig.preference.choice()).toBe('declined');
      rig.stop();
    }
  });

  it('is never asked without a due invite', () => {
    const rig = inviteRig();
    rig.change(() => rig.newsletter.consumeInvite());
    rig.change(() => (rig.root.ready = true));
    expect(rig.host.appModal).toBeNull();
    rig.stop();
  });
});
