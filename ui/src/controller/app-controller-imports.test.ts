import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { makeRig, type ControllerRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';
import { openedProject } from './testing/opened-project';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';

// Every case runs on the test's own clock: the autosave's timers and the time stamps.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('an import cut off by a switch of project', () => {

  const names = (document: { tracks: { originalFileName: string }[] }) => document.tracks.map((track) => track.originalFileName);
  /** Holds the import service's `persist` of the file of that name until released. */
  function holdPersistOf(rig: ControllerRig, name: string): () => void {
    const service = rig.app.trackImportService;
    const persist = service.persist.bind(service);
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    vi.spyOn(service, 'persist').mockImplementation(async (file) => {
      if (file.name === name) await gate;
      return persist(file);
    });
    return release;
  }

  it('during the registration: the old file gets the tracks registered so far, the new project none', async () => {
    const rig = makeRig();
    await openedProject(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    const release = holdPersistOf(rig, 'T3.wav');
    const importing = rig.app.handleImportFiles(['T1.wav', 'T2.wav', 'T3.wav', 'T4.wav'].map((name) => audioFile(name)));
    await settle();
    expect(rig.app.library.map((item) => item.name)).toEqual(['Bell', 'T1', 'T2']);

    await rig.app.openFilePath('/b.ovp');
    release();
    await importing;
    vi.advanceTimersByTime(1000);
    await settle();

    expect(names(await rig.documentAt('/a.ovp'))).toEqual(['Bell.wav', 'T1.wav', 'T2.wav']);
    expect(rig.app.library.map((item) => item.name)).toEqual(['Wind']);
    expect(rig.app.busyProgress).toBeNull();
    // Opening marks nothing unsaved, and the old import's end does not either.
    expect(rig.app.saveState).toBe('idle');
    expect(rig.desktop.writesTo('/b.ovp')).toEqual([]);
    rig.app.setProjectName('B, edited');
    vi.advanceTimersByTime(500);
    await settle();
    const b = await rig.documentAt('/b.ovp');
    expect([b.name, names(b)]).toEqual(['B, edited', ['Wind.wav']]);
    expect(rig.desktop.writesTo('/a.ovp')).toHaveLength(1);
  });

  it("during the decodes: the old file names every track, and the old import leaves the new project's strip alone", async () => {
    const rig = makeRig();
    await openedProject(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }, { file: audioFile('Rain.wav') }] });
    rig.engine.holdDecodes = true;
    const importing = rig.app.handleImportFiles([audioFile('T1.wav'), audioFile('T2.wav')]);
    await settle();
    expect(rig.app.busyProgress?.label).toBe(translate('progress.importing', { done: 0, total: 2 }));

    // B's second track is held while it is taken in.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const persist = rig.app.trackImportService.persist.bind(rig.app.trackImportService);
    vi.spyOn(rig.app.trackImportService, 'persist').mockImplementation(async (file) => {
      if (file.name === 'Rain.wav') await held;
      return persist(file);
    });
    const opening = rig.app.openFilePath('/b.ovp');
    await settle();
    expect(rig.app.projectName).toBe('B');
    const strip = rig.app.busyProgress;
    // The strip is painted about once a frame, so it may not have counted the first track yet.
    expect([0, 1].map((done) => translate('progress.opening', { done, total: 2 }))).toContain(strip?.label);
    expect(names(await rig.documentAt('/a.ovp'))).toEqual(['Bell.wav', 'T1.wav', 'T2.wav']);

    // The old import's decodes end now, on items no longer in the library.
    for (const decode of rig.engine.pendingDecodes.splice(0)) decode.resolve(fakeAudioBuffer(new Float32Array(48000)));
    await importing;
    expect(rig.app.busyProgress).toBe(strip);
    release();
    await opening;
    rig.engine.holdDecodes = false;
    for (const decode of rig.engine.pendingDecodes.splice(0)) decode.resolve(fakeAudioBuffer(new Float32Array(48000)));
    vi.advanceTimersByTime(1000);
    await settle();
    expect(rig.app.busyProgress).toBeNull();
    expect(rig.app.saveState).toBe('idle');
    expect(rig.app.library.map((item) => item.name)).toEqual(['Wind', 'Rain']);
    await rig.app.flushBeforeClose();
    expect(rig.desktop.writesTo('/b.ovp')).toEqual([]);
    expect(rig.desktop.writesTo('/a.ovp')).toHaveLength(1);
  });
});

describe('the strip of an import', () => {
  it.each([
    [
      'a new project',
      async (rig: ControllerRig) => {
        rig.app.openNewProjectModal();
        rig.app.newProjectName = 'Fresh';
        rig.desktop.saveAnswers = ['/fresh.ovp'];
        await rig.app.confirmNewProject();
      },
    ],
    [
      'the example project',
      async (rig: ControllerRig) => {
        rig.desktop.saveAnswers = ['/example.ovp'];
        await rig.app.materializeExampleProject();
      },
    ],
  ])('cut off by a switch to %s, which shows no strip of its own, is gone with it, and holds no update back', async (_, switchProject) => {
    const rig = makeRig();
    await openedProject(rig, '/a.ovp', 'A');
    rig.engine.holdDecodes = true;
    const importing = rig.app.handleImportFiles([audioFile('T1.wav'), audioFile('T2.wav')]);
    await settle();
    expect(rig.app.busyProgress).not.toBeNull();

    await switchProject(rig);
    rig.engine.holdDecodes = false;
    for (const decode of rig.engine.pendingDecodes.splice(0)) decode.resolve(fakeAudioBuffer(new Float32Array(480)));
    await importing;
    vi.advanceTimersByTime(1000);
    await settle();
    expect(rig.app.library.map((item) => item.name)).not.toContain('T1');
    expect(rig.app.busyProgress).toBeNull();
    expect(await rig.app.prepareForRestart()).toEqual({ ok: true });
  });

  it('of two imports at once stays up, and holds an update back, until the second has ended too', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { name: 'A', tracks: [] });
    await rig.app.openFilePath('/a.ovp');
    await settle();
    rig.engine.holdDecodes = true;
    const music = rig.app.handleImportFiles([audioFile('M1.wav', 1500)]);
    await settle();
    const effects = rig.app.handleImportFiles([audioFile('S1.wav'), audioFile('S2.wav')]);
    await settle();
    // The first folder's decode ends; the second's are still running.
    const first = rig.engine.pendingDecodes.findIndex((decode) => decode.bytes.byteLength === 1500);
    rig.engine.pendingDecodes.splice(first, 1)[0].resolve(fakeAudioBuffer(new Float32Array(480)));
    await music;
    await settle();
    expect(rig.app.library.map((item) => [item.name, item.status])).toEqual([
      ['M1', 'ready'],
      ['S1', 'decoding'],
      ['S2', 'decoding'],
    ]);
    expect(rig.app.busyProgress?.label).toBe(translate('progress.importing', { done: 0, total: 2 }));
    expect(await rig.app.prepareForRestart()).toEqual({ ok: false, reason: 'busy' });

    rig.engine.holdDecodes = false;
    for (const decode of rig.engine.pendingDecodes.splice(0)) decode.resolve(fakeAudioBuffer(new Float32Array(480)));
    await effects;
    expect(rig.app.busyProgress).toBeNull();
  });
});
