import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';

type Rig = ReturnType<typeof makeRig>;

/** A saved project at `path` with one track in the cache, opened. */
async function opened(rig: Rig, path = '/shows/hamlet.ovp', name = 'Hamlet') {
  await rig.savedProject(path, { name, tracks: [{ file: audioFile('Bell.wav') }] });
  await rig.app.openFilePath(path);
  await settle();
  rig.desktop.writes.length = 0;
}

const writesTo = (rig: Rig, path: string) => rig.desktop.writes.filter((write) => write.path === path);

// Every case runs on the test's own clock: the autosave's timers and the time stamps.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the autosave', () => {
  it('turns three edits within 400 ms into one write, 500 ms after the third', async () => {
    const rig = makeRig();
    await opened(rig);
    expect(rig.app.saveState).toBe('idle');
    for (const name of ['One', 'Two', 'Three']) {
      rig.app.setProjectName(name);
      vi.advanceTimersByTime(name === 'Three' ? 0 : 200);
    }
    expect(rig.app.saveState).toBe('unsaved');
    vi.advanceTimersByTime(499);
    await settle();
    expect(rig.desktop.writes).toEqual([]);
    vi.advanceTimersByTime(1);
    await settle();
    expect(rig.desktop.writes.map((write) => write.path)).toEqual(['/shows/hamlet.ovp']);
    expect((await rig.documentAt('/shows/hamlet.ovp')).name).toBe('Three');
    expect(rig.app.saveState).toBe('saved');
    expect(rig.app.lastSavedAt).toEqual(new Date());
  });

  it('arms nothing while no project file is open', async () => {
    const rig = makeRig();
    rig.app.setProjectName('Loose');
    vi.advanceTimersByTime(1000);
    await settle();
    expect(rig.desktop.writes).toEqual([]);
    expect(rig.app.saveState).toBe('unsaved');
  });

  it('alerts a failing write once until a write succeeds, then again', async () => {
    const rig = makeRig();
    await opened(rig);
    const expected = translate('autosave.failed', { detail: 'disk full' });
    const edit = async () => {
      rig.app.setProjectColor('#112233');
      vi.advanceTimersByTime(500);
      await settle();
    };

    rig.desktop.writeFailure = new Error('disk full');
    await edit();
    expect(rig.app.saveState).toBe('error');
    expect(rig.app.appModal?.message).toBe(expected);
    rig.app.resolveAppModal(true);
    await edit();
    expect(rig.app.saveState).toBe('error');
    expect(rig.app.appModal).toBeNull();

    rig.desktop.writeFailure = null;
    await edit();
    expect(rig.app.saveState).toBe('saved');

    rig.desktop.writeFailure = new Error('disk full');
    await edit();
    expect(rig.app.appModal?.message).toBe(expected);
    const failures = (await rig.logLines()).filter((line) => line.message === 'Falha ao salvar automaticamente');
    expect(failures).toHaveLength(3);
    expect(failures[0].context).toEqual({ path: '/shows/hamlet.ovp', error: 'disk full' });
  });

  it('a flush after a failed write tries it again', async () => {
    const rig = makeRig();
    await opened(rig);
    rig.desktop.writeFailure = new Error('busy');
    rig.app.setProjectName('Retry');
    vi.advanceTimersByTime(500);
    await settle();
    rig.desktop.writeFailure = null;
    await rig.app._autosave.flushPending();
    expect((await rig.documentAt('/shows/hamlet.ovp')).name).toBe('Retry');
    expect(rig.app.saveState).toBe('saved');
  });

  it('closing the window within 500 ms of an edit still writes it, and only once', async () => {
    const rig = makeRig();
    await opened(rig);
    rig.app.addToTimeline(rig.app.library[0]);
    vi.advanceTimersByTime(100);
    await rig.app.flushBeforeClose();
    expect((await rig.documentAt('/shows/hamlet.ovp')).timeline).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    await settle();
    expect(rig.desktop.writes).toHaveLength(1);
  });

  it('closing the window while a project is still being opened writes the edit made meanwhile', async () => {
    const rig = makeRig();
    await rig.savedProject('/shows/hamlet.ovp', { name: 'Hamlet', tracks: [{ file: audioFile('Bell.wav') }] });
    let listed!: () => void;
    rig.desktop.recentGate = new Promise((resolve) => (listed = resolve));
    const opening = rig.app.openFilePath('/shows/hamlet.ovp');
    // The cue list is shown while the recent list is still being updated.
    while (rig.app.projectName !== 'Hamlet') await settle();
    rig.app.setProjectName('Hamlet, fechado depressa');
    let closed = false;
    const closing = rig.app.flushBeforeClose().then(() => (closed = true));
    await settle();
    expect(closed).toBe(false);
    listed();
    await Promise.all([opening, closing]);
    expect((await rig.documentAt('/shows/hamlet.ovp')).name).toBe('Hamlet, fechado depressa');
  });

  it('closing the window waits for a write that is still landing', async () => {
    const rig = makeRig();
    await opened(rig);
    let land!: () => void;
    rig.desktop.writeGate = new Promise((resolve) => (land = resolve));
    const saving = rig.app.handleSaveProject();
    await settle();
    let closed = false;
    const closing = rig.app.flushBeforeClose().then(() => (closed = true));
    await settle();
    expect(closed).toBe(false);
    land();
    await Promise.all([saving, closing]);
    expect(rig.desktop.writes).toHaveLength(1);
  });

  it('waits for tracks still on their way into the cache, so the file refers to each of them', async () => {
    const rig = makeRig();
    await opened(rig);
    rig.engine.holdDecodes = true;
    // Five tracks: four take the decode slots, the fifth waits for one before its cache write.
    const names = ['T1.wav', 'T2.wav', 'T3.wav', 'T4.wav', 'T5.wav'];
    void rig.app.handleImportFiles(names.map((name) => audioFile(name)));
    await settle();
    rig.app.setProjectName('Storm');
    vi.advanceTimersByTime(500);
    await settle();
    expect(rig.desktop.writes).toEqual([]);
    while (rig.app.library.some((item) => item.status === 'decoding')) {
      for (const decode of rig.engine.pendingDecodes.splice(0)) decode.reject(new Error('gave up'));
      await settle(2);
    }
    await settle();
    const document = await rig.documentAt('/shows/hamlet.ovp');
    expect(document.name).toBe('Storm');
    expect(document.tracks.map((track) => track.originalFileName)).toEqual(['Bell.wav', ...names]);
  });
});

describe('a switch of project', () => {
  it('writes the pending edit of the open project to its own file first', async () => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    rig.app.setProjectName('A, edited');
    await rig.app.openFilePath('/b.ovp');
    expect((await rig.documentAt('/a.ovp')).name).toBe('A, edited');
    expect(rig.app.projectName).toBe('B');
    expect(rig.app.autosavePath).toBe('/b.ovp');
    expect(rig.app.saveState).toBe('idle');
    vi.advanceTimersByTime(1000);
    await settle();
    expect(writesTo(rig, '/b.ovp')).toEqual([]);
  });

  it('an edit while the new project is being laid out goes to the new file, never the old one', async () => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }, { file: audioFile('Rain.wav') }] });
    // The second track's file is held while it is taken in.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const persist = rig.app.trackImportService.persist.bind(rig.app.trackImportService);
    vi.spyOn(rig.app.trackImportService, 'persist').mockImplementation(async (file) => {
      if (file.name === 'Rain.wav') await held;
      return persist(file);
    });
    const opening = rig.app.openFilePath('/b.ovp');
    await settle();
    // Half laid out: B's name, its tracks registered together once all are in, no cues yet; A's path still set.
    expect(rig.app.projectName).toBe('B');
    expect(rig.app.library).toEqual([]);
    expect(rig.app.autosavePath).toBe('/a.ovp');
    rig.app.setProjectName('B, renamed');
    vi.advanceTimersByTime(500);
    await settle();
    expect(writesTo(rig, '/a.ovp')).toEqual([]);

    release();
    await opening;
    vi.advanceTimersByTime(500);
    await settle();
    expect(writesTo(rig, '/a.ovp')).toEqual([]);
    const b = await rig.documentAt('/b.ovp');
    expect(b.name).toBe('B, renamed');
    expect(b.tracks.map((track) => track.originalFileName)).toEqual(['Wind.wav', 'Rain.wav']);
  });

  it('what the old project gained while the new one was read is written to the old file', async () => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    let release!: () => void;
    rig.desktop.readGate = new Promise((resolve) => (release = resolve));
    const opening = rig.app.openFilePath('/b.ovp');
    await settle();
    rig.app.addToTimeline(rig.app.library[0]);
    release();
    await opening;
    expect((await rig.documentAt('/a.ovp')).timeline).toHaveLength(1);
    expect(rig.app.projectName).toBe('B');
  });

  it('an edit of the old project made while its last write before the switch lands still reaches the old file', async () => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    let read!: () => void;
    rig.desktop.readGate = new Promise((resolve) => (read = resolve));
    const opening = rig.app.openFilePath('/b.ovp');
    await settle();
    rig.app.setProjectName('A, first edit');
    let land!: () => void;
    rig.desktop.writeGate = new Promise((resolve) => (land = resolve));
    read();
    await settle();
    // A's file is being written before B comes in, and the screen still shows A.
    expect(rig.app.projectName).toBe('A, first edit');
    rig.app.setProjectName('A, second edit');
    land();
    await opening;
    vi.advanceTimersByTime(1000);
    await settle();
    expect(rig.app.projectName).toBe('B');
    expect((await rig.documentAt('/a.ovp')).name).toBe('A, second edit');
    expect((await rig.documentAt('/b.ovp')).name).toBe('B');
  });
});

describe('a track the audio cache could not take', () => {

  const full = 'no_space: cannot write /data/audio-cache/Storm [0123456789ab].wav: No space left on device';
  const edit = async (rig: Rig, name: string) => {
    rig.app.setProjectName(name);
    vi.advanceTimersByTime(500);
    await settle();
  };

  it('stays in the file by name, fails the save with the reason, and is cached at the next save', async () => {
    const rig = makeRig();
    await opened(rig);
    rig.desktop.cacheFailure = full;
    await rig.app.handleImportFiles([audioFile('Storm.wav')]);
    vi.advanceTimersByTime(500);
    await settle();

    let document = await rig.documentAt('/shows/hamlet.ovp');
    expect(document.tracks).toEqual([expect.objectContaining({ originalFileName: 'Bell.wav' }), { originalFileName: 'Storm.wav' }]);
    expect(rig.app.saveState).toBe('error');
    expect(rig.app.appModal?.message).toBe(translate('autosave.failed', { detail: full }));
    rig.app.resolveAppModal(true);
    // Still full: tried again, failed again, the track still named.
    await edit(rig, 'Still full');
    expect(rig.app.saveState).toBe('error');
    expect((await rig.documentAt('/shows/hamlet.ovp')).tracks.map((track) => track.originalFileName)).toEqual([
      'Bell.wav',
      'Storm.wav',
    ]);

    rig.desktop.cacheFailure = null;
    await edit(rig, 'Room again');
    expect(rig.app.saveState).toBe('saved');
    document = await rig.documentAt('/shows/hamlet.ovp');
    const storm = rig.app.library.find((item) => item.name === 'Storm')!;
    expect(storm.audioHash).toMatch(/^[0-9a-f]{64}$/);
    expect(document.tracks[1]).toEqual({ originalFileName: 'Storm.wav', hash: storm.audioHash });
    expect(rig.desktop.cache.has(`${storm.audioHash}.wav`)).toBe(true);
    const failures = (await rig.logLines()).filter((line) => line.message === 'Falha ao salvar automaticamente');
    expect(failures.map((line) => line.context)).toEqual([
      { path: '/shows/hamlet.ovp', error: full },
      { path: '/shows/hamlet.ovp', error: full },
    ]);
  });

  it('is named missing when its project is reopened, and stays named until it is imported again', async () => {
    const rig = makeRig();
    await opened(rig);
    rig.desktop.cacheFailure = full;
    await rig.app.handleImportFiles([audioFile('Storm.wav')]);
    rig.app.addToTimeline(rig.app.library[1]);
    await rig.app.flushBeforeClose();
    rig.desktop.cacheFailure = null;

    const again = makeRig();
    again.desktop.files.set('/shows/hamlet.ovp', rig.desktop.files.get('/shows/hamlet.ovp')!);
    for (const [key, bytes] of rig.desktop.cache) again.desktop.cache.set(key, bytes);
    await again.app.openFilePath('/shows/hamlet.ovp');
    await settle();
    expect(again.app.appModal?.message).toBe(translate('modal.missingTracksWarning', { names: 'Storm.wav' }));
    expect(again.app.timeline.map((cue) => cue.name)).toEqual(['Storm']);
    again.app.resolveAppModal(true);
    await edit(again, 'Reopened');
    expect((await again.documentAt('/shows/hamlet.ovp')).tracks.map((track) => track.originalFileName)).toEqual([
      'Bell.wav',
      'Storm.wav',
    ]);

    await again.app.handleImportFiles([audioFile('Storm.wav')]);
    vi.advanceTimersByTime(500);
    await settle();
    const tracks = (await again.documentAt('/shows/hamlet.ovp')).tracks;
    expect(tracks).toEqual([
      expect.objectContaining({ originalFileName: 'Bell.wav' }),
      { originalFileName: 'Storm.wav', hash: expect.stringMatching(/^[0-9a-f]{64}$/) },
    ]);
    expect(again.app.saveState).toBe('saved');
  });
});

describe('the alert of a failing autosave', () => {
  it('comes once for each project, not once for the run', async () => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    rig.desktop.writeFailure = new Error('read-only medium');
    const edit = async () => {
      rig.app.setProjectColor('#445566');
      vi.advanceTimersByTime(500);
      await settle();
    };
    await edit();
    expect(rig.app.appModal?.message).toBe(translate('autosave.failed', { detail: 'read-only medium' }));
    rig.app.resolveAppModal(true);
    await edit();
    expect(rig.app.appModal).toBeNull();

    await rig.app.openFilePath('/b.ovp');
    await edit();
    expect(rig.app.projectName).toBe('B');
    expect(rig.app.saveState).toBe('error');
    expect(rig.app.appModal?.message).toBe(translate('autosave.failed', { detail: 'read-only medium' }));
  });
});

describe('an import cut off by a switch of project', () => {

  const names = (document: { tracks: { originalFileName: string }[] }) => document.tracks.map((track) => track.originalFileName);
  /** Holds the import service's `persist` of the file of that name until released. */
  function holdPersistOf(rig: Rig, name: string): () => void {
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
    await opened(rig, '/a.ovp', 'A');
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
    expect(writesTo(rig, '/b.ovp')).toEqual([]);
    rig.app.setProjectName('B, edited');
    vi.advanceTimersByTime(500);
    await settle();
    const b = await rig.documentAt('/b.ovp');
    expect([b.name, names(b)]).toEqual(['B, edited', ['Wind.wav']]);
    expect(writesTo(rig, '/a.ovp')).toHaveLength(1);
  });

  it("during the decodes: the old file names every track, and the old import leaves the new project's strip alone", async () => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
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
    expect(writesTo(rig, '/b.ovp')).toEqual([]);
    expect(writesTo(rig, '/a.ovp')).toHaveLength(1);
  });
});

describe('the strip of an import', () => {
  it.each([
    [
      'a new project',
      async (rig: Rig) => {
        rig.app.openNewProjectModal();
        rig.app.newProjectName = 'Fresh';
        rig.desktop.saveAnswers = ['/fresh.ovp'];
        await rig.app.confirmNewProject();
      },
    ],
    [
      'the example project',
      async (rig: Rig) => {
        rig.desktop.saveAnswers = ['/example.ovp'];
        await rig.app.materializeExampleProject();
      },
    ],
  ])('cut off by a switch to %s, which shows no strip of its own, is gone with it, and holds no update back', async (_, switchProject) => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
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

describe('closing the window', () => {
  it("during an import's decodes writes the tracks registered so far and drops the rest", async () => {
    const rig = makeRig();
    await opened(rig);
    rig.engine.holdDecodes = true;
    void rig.app.handleImportFiles([audioFile('T1.wav'), audioFile('T2.wav')]);
    await settle();
    await rig.app.flushBeforeClose();
    const document = await rig.documentAt('/shows/hamlet.ovp');
    expect(document.tracks.map((track) => track.originalFileName)).toEqual(['Bell.wav', 'T1.wav', 'T2.wav']);
    expect(document.tracks.every((track) => 'hash' in track)).toBe(true);
  });

  it('while a flow waits for decodes past the close limit writes what it has, the waiting tracks by name', async () => {
    const rig = makeRig();
    await opened(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    rig.engine.holdDecodes = true;
    // Four take the decode slots; the fifth waits for one before its cache write.
    const five = ['T1.wav', 'T2.wav', 'T3.wav', 'T4.wav', 'T5.wav'];
    void rig.app.handleImportFiles(five.map((name) => audioFile(name)));
    await settle();
    rig.app.setProjectName('A, edited');
    void rig.app.openFilePath('/b.ovp');
    await settle();
    expect(writesTo(rig, '/a.ovp')).toEqual([]);

    let closed = false;
    const closing = rig.app.flushBeforeClose().then(() => (closed = true));
    vi.advanceTimersByTime(1999);
    await settle();
    expect(closed).toBe(false);
    vi.advanceTimersByTime(1);
    await closing;
    const a = await rig.documentAt('/a.ovp');
    expect(a.name).toBe('A, edited');
    expect(a.tracks.map((track) => track.originalFileName)).toEqual(['Bell.wav', ...five]);
    expect(a.tracks.at(-1)).toEqual({ originalFileName: 'T5.wav' });
  });
});
