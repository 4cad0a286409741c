import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';
import { completeExport } from './testing/complete-export';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';

describe('one request, one action', () => {
  it('a second Create while the first runs asks nothing and makes nothing', async () => {
    const rig = makeRig();
    rig.app.openNewProjectModal();
    rig.app.newProjectName = 'Macbeth';
    rig.desktop.saveAnswers = ['/shows/Macbeth.ovp', '/shows/Macbeth 2.ovp'];
    const first = rig.app.confirmNewProject();
    expect(rig.app.creatingProject).toBe(true);
    // The click again, then Enter in the name field.
    await Promise.all([rig.app.confirmNewProject(), rig.app.confirmNewProject(), first]);
    expect(rig.desktop.saveDialogs).toHaveLength(1);
    expect(rig.app.autosavePath).toBe('/shows/Macbeth.ovp');
    expect(rig.app.creatingProject).toBe(false);
    expect((await rig.logLines()).filter((line) => line.message === 'Novo projeto criado')).toHaveLength(1);
    // Cancelled, the next Create runs again.
    rig.app.openNewProjectModal();
    rig.app.newProjectName = 'Hamlet';
    rig.desktop.saveAnswers = [null, '/shows/Hamlet.ovp'];
    await rig.app.confirmNewProject();
    await rig.app.confirmNewProject();
    expect(rig.app.autosavePath).toBe('/shows/Hamlet.ovp');
  });

  it('a second click on the recent list while an entry opens is ignored, and the entry shows as opening', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { name: 'A', tracks: [{ file: audioFile('Bell.wav') }] });
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [] });
    const entry = (path: string, name: string) => ({ path, name, color: '#e8593a', lastOpenedAt: '2026-01-01T00:00:00.000Z' });
    let release!: () => void;
    rig.desktop.readGate = new Promise((resolve) => (release = resolve));
    const first = rig.app.openRecentProject(entry('/a.ovp', 'A'));
    expect(rig.app.openingRecentPath).toBe('/a.ovp');
    const again = rig.app.openRecentProject(entry('/a.ovp', 'A'));
    const other = rig.app.openRecentProject(entry('/b.ovp', 'B'));
    await settle();
    release();
    await Promise.all([first, again, other]);
    expect(rig.desktop.calls.filter((call) => call.startsWith('readProjectFile'))).toEqual(['readProjectFile /a.ovp']);
    expect(rig.app.projectName).toBe('A');
    expect(rig.app.library.map((item) => item.name)).toEqual(['Bell']);
    expect(rig.app.openingRecentPath).toBeNull();
    expect((await rig.logLines()).filter((line) => line.message === 'Projeto carregado')).toHaveLength(1);
  });
});

describe('closing the window while a complete export is imported', () => {
  it('writes the new project with what reached the cache once the decode wait runs past its limit', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      const rig = makeRig();
      const five = ['T1.wav', 'T2.wav', 'T3.wav', 'T4.wav', 'T5.wav'];
      await completeExport(rig, '/in/tour.ove', 'Tour', five.map((name) => audioFile(name)));
      rig.desktop.saveAnswers = ['/shows/Tour.ovp'];
      rig.engine.holdDecodes = true;
      const importing = rig.app.openFilePath('/in/tour.ove');
      await settle();
      rig.app.resolveAppModal(true);
      // Laid out, its first write waiting for the fifth track, which waits for a decode slot.
      while (rig.app.timeline.length < 5) await settle(2);
      expect(rig.desktop.files.has('/shows/Tour.ovp')).toBe(false);

      const closing = rig.app.flushBeforeClose();
      vi.advanceTimersByTime(2000);
      await closing;
      const document = await rig.documentAt('/shows/Tour.ovp');
      expect(document.timeline.map((cue) => cue.name)).toEqual(['T1', 'T2', 'T3', 'T4', 'T5']);
      expect(document.tracks.map((track) => track.originalFileName)).toEqual(five);
      expect(document.tracks.at(-1)).toEqual({ originalFileName: 'T5.wav' });
      expect(document.tracks.slice(0, 4).every((track) => 'hash' in track)).toBe(true);
      rig.engine.holdDecodes = false;
      for (const decode of rig.engine.pendingDecodes.splice(0)) decode.reject(new Error('closed'));
      await importing;
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("an update's restart while a complete export is imported", () => {
  it('is refused until the new project is in its file, and passes once it is', async () => {
    const rig = makeRig();
    await completeExport(rig, '/in/tour.ove', 'Tour', [audioFile('T1.wav'), audioFile('T2.wav')]);
    rig.desktop.saveAnswers = ['/shows/Tour.ovp'];
    rig.engine.holdDecodes = true;
    const importing = rig.app.openFilePath('/in/tour.ove');
    await settle();
    rig.app.resolveAppModal(true);
    // Laid out, the strip gone, its first write waiting for the decodes.
    while (rig.app.timeline.length < 2) await settle(2);
    expect(rig.app.busyProgress).toBeNull();
    expect(rig.desktop.files.has('/shows/Tour.ovp')).toBe(false);

    expect(await rig.app.prepareForRestart()).toEqual({ ok: false, reason: 'busy' });
    expect(rig.app.restartLocked).toBe(false);

    rig.engine.holdDecodes = false;
    for (const decode of rig.engine.pendingDecodes.splice(0)) decode.resolve(fakeAudioBuffer([0, 0]));
    await importing;
    expect((await rig.documentAt('/shows/Tour.ovp')).name).toBe('Tour');
    expect(await rig.app.prepareForRestart()).toEqual({ ok: true });
  });
});
