import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('the restart guard', () => {
  async function withCue() {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { tracks: [{ file: audioFile('Bell.wav') }] });
    await rig.app.openFilePath('/a.ovp');
    rig.app.addToTimeline(rig.app.library[0]);
    await rig.app.library[0].decodePromise;
    return rig;
  }

  it.each([
    ['a cue sounds', 'playing'],
    ['a cue is paused', 'playing'],
    ['only the preview plays', 'preview'],
    ['a long flow shows progress', 'busy'],
    ['the new-project dialog is open', 'busy'],
    ['an alert is pending', 'busy'],
  ])('refuses while %s: %s', async (situation, reason) => {
    const rig = await withCue();
    if (situation === 'a cue sounds') await rig.app.playCueAt(0);
    if (situation === 'a cue is paused') {
      await rig.app.playCueAt(0);
      rig.app.onEscape();
    }
    if (situation === 'only the preview plays') {
      rig.app.togglePreview(rig.app.library[0]);
      await settle(2);
    }
    if (situation === 'a long flow shows progress') rig.app.busyProgress = { label: 'x', done: 0, total: 3 };
    if (situation === 'the new-project dialog is open') rig.app.openNewProjectModal();
    if (situation === 'an alert is pending') void rig.app.askAlert('hello');
    expect(await rig.app.prepareForRestart()).toEqual({ ok: false, reason });
    expect(rig.app.restartLocked).toBe(false);
  });

  it('on the desktop writes the pending autosave first, and refuses when it fails', async () => {
    const rig = await withCue();
    rig.desktop.writeFailure = new Error('disk full');
    expect(await rig.app.prepareForRestart()).toEqual({ ok: false, reason: 'save_failed' });
    expect(rig.app.saveState).toBe('error');
    rig.app.resolveAppModal(true);
    rig.desktop.writeFailure = null;
    rig.app.setProjectName('renamed');
    expect(await rig.app.prepareForRestart()).toEqual({ ok: true });
    expect((await rig.documentAt('/a.ovp')).name).toBe('renamed');
    expect(rig.app.restartLocked).toBe(true);
    rig.app.releaseRestartLock();
    expect(rig.app.restartLocked).toBe(false);
  });

  it('checks again after the flush: a cue started meanwhile refuses', async () => {
    const rig = await withCue();
    let land!: () => void;
    rig.desktop.writeGate = new Promise((resolve) => (land = resolve));
    const preparing = rig.app.prepareForRestart();
    await settle();
    await rig.app.playCueAt(0);
    land();
    expect(await preparing).toEqual({ ok: false, reason: 'playing' });
    expect(rig.app.restartLocked).toBe(false);
  });

  it('writes an edit made while its flush was landing before it lets the restart through', async () => {
    const rig = await withCue();
    let land!: () => void;
    rig.desktop.writeGate = new Promise((resolve) => (land = resolve));
    const preparing = rig.app.prepareForRestart();
    await settle();
    rig.app.setProjectName('late');
    land();
    expect(await preparing).toEqual({ ok: true });
    expect((await rig.documentAt('/a.ovp')).name).toBe('late');
  });

  it('passes on the desktop with no project file open', async () => {
    const rig = makeRig();
    expect(await rig.app.prepareForRestart()).toEqual({ ok: true });
  });
});
