import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { makeRig, type ControllerRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';
import { openedProject } from './testing/opened-project';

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
    await openedProject(rig);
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

  it('an edit made while a write lands leaves the header unsaved until it is written too', async () => {
    const rig = makeRig();
    await openedProject(rig);
    rig.app.setProjectName('First');
    let land!: () => void;
    rig.desktop.writeGate = new Promise<void>((resolve) => (land = resolve));
    vi.advanceTimersByTime(500);
    await settle();
    rig.app.setProjectName('Second');
    land();
    await settle();
    // The file holds the first edit only: a window killed now loses the second.
    expect((await rig.documentAt('/shows/hamlet.ovp')).name).toBe('First');
    expect(rig.app.saveState).toBe('unsaved');
    vi.advanceTimersByTime(500);
    await settle();
    expect((await rig.documentAt('/shows/hamlet.ovp')).name).toBe('Second');
    expect(rig.app.saveState).toBe('saved');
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
    await openedProject(rig);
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
    await openedProject(rig);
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
    await openedProject(rig);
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
    await openedProject(rig);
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
    await openedProject(rig);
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
    await openedProject(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    rig.app.setProjectName('A, edited');
    await rig.app.openFilePath('/b.ovp');
    expect((await rig.documentAt('/a.ovp')).name).toBe('A, edited');
    expect(rig.app.projectName).toBe('B');
    expect(rig.app.autosavePath).toBe('/b.ovp');
    expect(rig.app.saveState).toBe('idle');
    vi.advanceTimersByTime(1000);
    await settle();
    expect(rig.desktop.writesTo('/b.ovp')).toEqual([]);
  });

  it('an edit while the new project is being laid out goes to the new file, never the old one', async () => {
    const rig = makeRig();
    await openedProject(rig, '/a.ovp', 'A');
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
    expect(rig.desktop.writesTo('/a.ovp')).toEqual([]);

    release();
    await opening;
    vi.advanceTimersByTime(500);
    await settle();
    expect(rig.desktop.writesTo('/a.ovp')).toEqual([]);
    const b = await rig.documentAt('/b.ovp');
    expect(b.name).toBe('B, renamed');
    expect(b.tracks.map((track) => track.originalFileName)).toEqual(['Wind.wav', 'Rain.wav']);
  });

  it('what the old project gained while the new one was read is written to the old file', async () => {
    const rig = makeRig();
    await openedProject(rig, '/a.ovp', 'A');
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
    await openedProject(rig, '/a.ovp', 'A');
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
  const edit = async (rig: ControllerRig, name: string) => {
    rig.app.setProjectName(name);
    vi.advanceTimersByTime(500);
    await settle();
  };

  it('stays in the file by name, fails the save with the reason, and is cached at the next save', async () => {
    const rig = makeRig();
    await openedProject(rig);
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
    await openedProject(rig);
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
    await openedProject(rig, '/a.ovp', 'A');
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

describe('closing the window', () => {
  it("during an import's decodes writes the tracks registered so far and drops the rest", async () => {
    const rig = makeRig();
    await openedProject(rig);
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
    await openedProject(rig, '/a.ovp', 'A');
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Wind.wav') }] });
    rig.engine.holdDecodes = true;
    // Four take the decode slots; the fifth waits for one before its cache write.
    const five = ['T1.wav', 'T2.wav', 'T3.wav', 'T4.wav', 'T5.wav'];
    void rig.app.handleImportFiles(five.map((name) => audioFile(name)));
    await settle();
    rig.app.setProjectName('A, edited');
    void rig.app.openFilePath('/b.ovp');
    await settle();
    expect(rig.desktop.writesTo('/a.ovp')).toEqual([]);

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
