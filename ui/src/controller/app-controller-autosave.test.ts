import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { audioFile, makeAppRig, settle } from './testing/app-rig';

type Rig = ReturnType<typeof makeAppRig>;

/** A saved project at `path` with one track in the cache, opened. */
async function opened(rig: Rig, path = '/shows/hamlet.ovp', name = 'Hamlet') {
  await rig.savedProject(path, { name, tracks: [{ file: audioFile('Bell.wav') }] });
  await rig.app.openFilePath(path);
  await settle();
  rig.desktop.writes.length = 0;
}

const writesTo = (rig: Rig, path: string) => rig.desktop.writes.filter((write) => write.path === path);

describe('the autosave', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('turns three edits within 400 ms into one write, 500 ms after the third', async () => {
    const rig = makeAppRig();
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
    const rig = makeAppRig();
    rig.app.setProjectName('Loose');
    vi.advanceTimersByTime(1000);
    await settle();
    expect(rig.desktop.writes).toEqual([]);
    expect(rig.app.saveState).toBe('unsaved');
  });

  it('alerts a failing write once until a write succeeds, then again', async () => {
    const rig = makeAppRig();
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
    const rig = makeAppRig();
    await opened(rig);
    rig.desktop.writeFailure = new Error('busy');
    rig.app.setProjectName('Retry');
    vi.advanceTimersByTime(500);
    await settle();
    rig.desktop.writeFailure = null;
    await rig.app._flushPendingAutosave();
    expect((await rig.documentAt('/shows/hamlet.ovp')).name).toBe('Retry');
    expect(rig.app.saveState).toBe('saved');
  });

  it('closing the window within 500 ms of an edit still writes it, and only once', async () => {
    const rig = makeAppRig();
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
    const rig = makeAppRig();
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
    const rig = makeAppRig();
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
    const rig = makeAppRig();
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
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('writes the pending edit of the open project to its own file first', async () => {
    const rig = makeAppRig();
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
    const rig = makeAppRig();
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
    const rig = makeAppRig();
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
});
