import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { DeferredFile } from '../storage/file-bytes';
import type { CachedTrackReference } from '../model/project-document';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';
import { answering } from './testing/answering';
import { completeExport } from './testing/complete-export';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('opening a file handed over on the desktop', () => {
  it.each([
    ['/shows/night.OVE', true],
    ['/shows/night.Ove', true],
    ['/shows/night.ove.bak', false],
    ['/shows/night.OVP', false],
    ['/shows/night', false],
  ])('%s goes to the import of a complete export: %s', async (path, asImport) => {
    const rig = makeRig();
    const { asked } = await answering(rig, rig.app.openFilePath(path), false, true);
    if (asImport) {
      expect(asked).toEqual([translate('modal.importCompleteExportConfirm')]);
      expect(rig.desktop.calls).not.toContain(`readProjectFile ${path}`);
    } else {
      expect(asked).toEqual([translate('modal.openProjectFailed', { detail: `ENOENT: ${path}` })]);
    }
  });

  it('a complete export asks first and becomes a saved project at the chosen place, every track by hash', async () => {
    const rig = makeRig();
    await completeExport(rig, '/in/tour.ove', 'Tour', [audioFile('Rain.mp3', 1500), audioFile('Bell.wav', 800)]);
    rig.desktop.saveAnswers = ['/shows/Tour.ovp'];
    const { asked } = await answering(rig, rig.app.openFilePath('/in/tour.ove'), true);
    expect(asked).toEqual([translate('modal.importCompleteExportConfirm')]);
    expect(rig.desktop.saveDialogs).toEqual([{ defaultPath: 'Tour.ovp', extension: 'ovp' }]);

    expect(rig.app.autosavePath).toBe('/shows/Tour.ovp');
    expect(rig.app.showRecentProjects).toBe(false);
    expect(rig.app.saveState).toBe('saved');
    const document = await rig.documentAt('/shows/Tour.ovp');
    expect(document.name).toBe('Tour');
    expect(document.timeline.map((cue) => cue.name)).toEqual(['Rain', 'Bell']);
    expect(document.trackSettings).toEqual({ Rain: { loop: true, start: 1, end: null } });
    const references = document.tracks as CachedTrackReference[];
    expect(references.map((reference) => reference.originalFileName)).toEqual(['Rain.mp3', 'Bell.wav']);
    for (const reference of references) {
      const extension = reference.originalFileName.slice(reference.originalFileName.lastIndexOf('.'));
      expect(rig.desktop.cache.has(reference.hash + extension)).toBe(true);
    }
    expect(rig.desktop.recent[0]).toMatchObject({ path: '/shows/Tour.ovp', name: 'Tour', color: '#3ae87b' });
  });

  it('cancelling the save dialog of an import leaves the open project as it was, its edit written', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { name: 'A', tracks: [{ file: audioFile('Bell.wav') }] });
    await rig.app.openFilePath('/a.ovp');
    await completeExport(rig, '/in/b.ove', 'B', [audioFile('Wind.wav')]);
    rig.app.setProjectName('A, edited');
    rig.desktop.saveAnswers = [null];
    await answering(rig, rig.app.openFilePath('/in/b.ove'), true);
    expect(rig.app.projectName).toBe('A, edited');
    expect(rig.app.autosavePath).toBe('/a.ovp');
    expect(rig.app.library.map((item) => item.name)).toEqual(['Bell']);
    expect((await rig.documentAt('/a.ovp')).name).toBe('A, edited');
    expect(rig.desktop.files.has('/in/b.ovp')).toBe(false);
  });

  it('a failing save dialog ends the import quietly and lets start-up go on', async () => {
    vi.useFakeTimers({ toFake: ['setInterval'] });
    try {
      const rig = makeRig();
      await completeExport(rig, '/in/b.ove', 'B', [audioFile('Wind.wav')]);
      rig.desktop.pendingOpenFile = '/in/b.ove';
      rig.desktop.saveAnswers = [{ fails: new Error('no portal') }];
      await answering(rig, rig.app.init(), true);
      expect(rig.app.projectName).toBe('');
      expect(rig.app.appModal).toBeNull();
      // The status timer runs: the clock of the status bar moves.
      expect(vi.getTimerCount()).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a file that is not a project reports the failure and keeps the open project', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { name: 'A', tracks: [] });
    await rig.app.openFilePath('/a.ovp');
    rig.desktop.files.set('/junk.ovp', new TextEncoder().encode('not a zip at all'));
    const { asked } = await answering(rig, rig.app.openFilePath('/junk.ovp'), true);
    expect(asked).toHaveLength(1);
    expect(asked[0].startsWith(translate('modal.openProjectFailed', { detail: '' }))).toBe(true);
    expect(rig.app.projectName).toBe('A');
    expect(rig.app.autosavePath).toBe('/a.ovp');
    expect(rig.app.busyProgress).toBeNull();
    const failure = (await rig.logLines()).find((line) => line.message === 'Falha ao abrir o projeto');
    expect(failure?.context).toMatchObject({ path: '/junk.ovp', error: expect.stringContaining('project.readFailed') });
  });

  it('hand-overs that arrive during an open wait for it and open in turn', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { name: 'A', tracks: [{ file: audioFile('One.wav') }] });
    await rig.savedProject('/b.ovp', { name: 'B', tracks: [{ file: audioFile('Two.wav') }] });
    await Promise.all([rig.app.openFilePath('/a.ovp'), rig.app.openFilePath('/b.ovp')]);
    expect(rig.desktop.calls).toEqual(['readProjectFile /a.ovp', 'touchRecent /a.ovp', 'readProjectFile /b.ovp', 'touchRecent /b.ovp']);
    expect(rig.app.projectName).toBe('B');
    expect(rig.app.library.map((item) => item.name)).toEqual(['Two']);
  });
});

describe('what an open shows first', () => {
  it('the cue rows come with the tracks, before any decode; cue 1’s track decodes first, the library keeps the file’s order', async () => {
    const rig = makeRig();
    const cue = (id: string, name: string, size: number) => ({ id, libId: `lib_${name}.wav_${size}`, name, loop: false, start: 0, end: null });
    await rig.savedProject('/show.ovp', {
      tracks: [{ file: audioFile('Alpha.wav', 1000) }, { file: audioFile('Beta.wav', 2000) }, { file: audioFile('Gamma.wav', 3000) }],
      timeline: [cue('cue_1', 'Gamma', 3000), cue('cue_2', 'Alpha', 1000)],
    });
    rig.engine.holdDecodes = true;
    await rig.app.openFilePath('/show.ovp');
    expect(rig.app.timeline.map((entry) => entry.name)).toEqual(['Gamma', 'Alpha']);
    expect(rig.app.library.map((item) => [item.name, item.status])).toEqual([
      ['Alpha', 'decoding'],
      ['Beta', 'decoding'],
      ['Gamma', 'decoding'],
    ]);
    await vi.waitFor(() => expect(rig.engine.decodeSizes).toEqual([3000, 1000, 2000]));
    for (const pending of rig.engine.pendingDecodes.splice(0)) pending.resolve(fakeAudioBuffer(new Float32Array(48000)));
    await vi.waitFor(() => expect(rig.app.library.every((item) => item.status === 'ready')).toBe(true));
  });

  it('reads the file and its tracks while the loading strip is painted, and shows the rows only after that paint', async () => {
    const rig = makeRig();
    await rig.savedProject('/show.ovp', { tracks: [{ file: audioFile('Alpha.wav', 1000) }, { file: audioFile('Beta.wav', 2000) }] });
    const readCachedAudio = vi.spyOn(rig.desktop, 'readCachedAudio');
    const release = rig.holdPaintAfter(0);
    const opening = rig.app.openFilePath('/show.ovp');
    await vi.waitFor(() => expect(readCachedAudio).toHaveBeenCalledTimes(2));
    expect(rig.app.busyProgress?.label).toBe(translate('progress.openingFile'));
    expect(rig.desktop.calls).toContain('readProjectFile /show.ovp');
    expect(rig.app.library).toEqual([]);
    release();
    await opening;
    expect(rig.app.library.map((item) => item.name)).toEqual(['Alpha', 'Beta']);

    // A file that cannot be read ends the open without that paint, the strip taken down.
    rig.holdPaintAfter(0);
    const { asked } = await answering(rig, rig.app.openFilePath('/gone.ovp'), true);
    expect(asked).toEqual([translate('modal.openProjectFailed', { detail: 'ENOENT: /gone.ovp' })]);
    expect(rig.app.busyProgress).toBeNull();
    expect(rig.app.library.map((item) => item.name)).toEqual(['Alpha', 'Beta']);
  });

  it('the file handed over at launch opens over the start screen without waiting for a paint, which would show no strip there', async () => {
    const rig = makeRig();
    await rig.savedProject('/show.ovp', { tracks: [{ file: audioFile('Alpha.wav', 1000) }, { file: audioFile('Beta.wav', 2000) }] });
    rig.desktop.pendingOpenFile = '/show.ovp';
    // No frame comes: the open must not wait for one.
    rig.holdPaintAfter(0);
    await rig.app.init();
    expect(rig.app.showRecentProjects).toBe(false);
    expect(rig.app.library.map((item) => item.name)).toEqual(['Alpha', 'Beta']);
    expect(rig.app.busyProgress).toBeNull();
  });

  it("starts an opened show's decodes only once its rows have been painted, and makes no file objects for them", async () => {
    const rig = makeRig();
    const cue = (id: string, name: string, size: number) => ({ id, libId: `lib_${name}.wav_${size}`, name, loop: false, start: 0, end: null });
    await rig.savedProject('/show.ovp', {
      tracks: [{ file: audioFile('Alpha.wav', 1000) }, { file: audioFile('Beta.wav', 2000) }],
      timeline: [cue('cue_1', 'Beta', 2000), cue('cue_2', 'Alpha', 1000)],
    });
    let paint!: () => void;
    const painted = new Promise<void>((resolve) => (paint = resolve));
    // Only the paint of the rows is held; the loading strip's paints go through.
    rig.app._yieldForPaint = () => (rig.app.timeline.length > 0 ? painted : Promise.resolve());
    // A file object costs the web view a round trip each: a show of hundreds made them all before its rows.
    const filesMade = vi.spyOn(DeferredFile.prototype, 'file');
    await rig.app.openFilePath('/show.ovp');
    expect(rig.app.timeline.map((entry) => entry.name)).toEqual(['Beta', 'Alpha']);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(rig.engine.decodeSizes).toEqual([]);
    expect(filesMade).not.toHaveBeenCalled();

    paint();
    await vi.waitFor(() => expect(rig.engine.decodeSizes).toEqual([2000, 1000]));
    await vi.waitFor(() => expect(rig.app.library.every((item) => item.status === 'ready')).toBe(true));
    // The cache write after each decode, and the save, go by the bytes and the name.
    rig.app.setProjectName('Renamed');
    await rig.app._autosave.flushPending();
    expect((await rig.documentAt('/show.ovp')).tracks!.map((track) => track.originalFileName)).toEqual(['Alpha.wav', 'Beta.wav']);
    expect(filesMade).not.toHaveBeenCalled();
    // A preview asks for one.
    expect(rig.app.library[0].url).toMatch(/^blob:/);
    expect(filesMade).toHaveBeenCalledTimes(1);
    filesMade.mockRestore();
  });
});

describe('missing tracks', () => {
  const names = ['a.wav', 'b.wav', 'c.wav', 'd.wav', 'e.wav', 'f.wav', 'g.wav'];

  it.each([
    [7, translate('modal.missingTracksMore', { shown: 'a.wav, b.wav, c.wav, d.wav, e.wav', count: 2 })],
    [5, 'a.wav, b.wav, c.wav, d.wav, e.wav'],
    [1, 'a.wav'],
  ])('%i missing tracks are named in one alert', async (count, expectedNames) => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', {
      tracks: [...names.slice(0, count).map((name) => ({ file: audioFile(name), inCache: false })), { file: audioFile('here.wav') }],
    });
    await rig.app.openFilePath('/a.ovp');
    expect(rig.app.appModal?.message).toBe(translate('modal.missingTracksWarning', { names: expectedNames }));
    expect(rig.app.library.map((item) => item.name)).toEqual(['here']);
    const loaded = (await rig.logLines()).find((line) => line.message === 'Projeto carregado');
    expect(loaded?.context).toMatchObject({ tracks: 1, missing: count });
  });

  it('keeps the references of missing tracks in the file until the same audio comes back', async () => {
    const rig = makeRig();
    const gone = audioFile('Gone.wav', 2000);
    const [here, missing] = await rig.savedProject('/a.ovp', {
      tracks: [{ file: audioFile('Here.wav') }, { file: gone, inCache: false }],
    });
    await rig.app.openFilePath('/a.ovp');
    rig.app.resolveAppModal(true);
    rig.app.setProjectName('Edited');
    await rig.app._autosave.flushPending();
    expect((await rig.documentAt('/a.ovp')).tracks).toEqual([here, missing]);

    // Another file of the same name is not the missing audio: both stay.
    await rig.app.handleImportFiles([audioFile('Gone.wav', 1200)]);
    await rig.app._autosave.flushPending();
    const tracks = (await rig.documentAt('/a.ovp')).tracks as CachedTrackReference[];
    expect(tracks.map((track) => track.originalFileName)).toEqual(['Here.wav', 'Gone.wav', 'Gone.wav']);
    expect(tracks.at(-1)).toEqual(missing);

    // The audio itself comes back: the library's own reference takes the kept one's place.
    await rig.app.handleImportFiles([gone]);
    await rig.app._autosave.flushPending();
    const restored = (await rig.documentAt('/a.ovp')).tracks as CachedTrackReference[];
    expect(restored.filter((track) => track.hash === missing.hash)).toHaveLength(1);
    expect(restored[restored.length - 1]).toEqual(missing);

    // And once taken, it no longer stands apart when a later project replaces this one.
    expect(rig.app._autosave.keptTrackReferences).toEqual([]);
  });

  it('a new project keeps nothing of the old one', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { tracks: [{ file: audioFile('Gone.wav'), inCache: false }] });
    await rig.app.openFilePath('/a.ovp');
    rig.app.resolveAppModal(true);
    rig.app.openNewProjectModal();
    rig.app.newProjectName = 'Fresh';
    rig.desktop.saveAnswers = ['/fresh.ovp'];
    await rig.app.confirmNewProject();
    await rig.app._autosave.flushPending();
    expect((await rig.documentAt('/fresh.ovp')).tracks).toEqual([]);
  });
});

describe('the recent list', () => {
  it('an entry opened from the list keeps its name; the same file opened by the dialog stores the current one', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { name: 'Old name', tracks: [] });
    await rig.app.openFilePath('/a.ovp');
    rig.app.setProjectName('New name');
    await rig.app._autosave.flushPending();
    rig.app.openRecentProjectsScreen();
    await settle();
    const [entry] = rig.app.recentProjects;
    expect(entry).toMatchObject({ path: '/a.ovp', name: 'Old name' });

    await rig.app.openRecentProject({ ...entry, lastOpenedAt: '2020-01-01T00:00:00.000Z', extra: 'kept' });
    expect(rig.desktop.recent[0]).toMatchObject({ path: '/a.ovp', name: 'Old name', extra: 'kept' });
    expect(rig.desktop.recent[0].lastOpenedAt).not.toBe('2020-01-01T00:00:00.000Z');
    expect(rig.app.projectName).toBe('New name');

    rig.desktop.openAnswers = ['/a.ovp'];
    await rig.app.openProjectFromDialog();
    expect(rig.desktop.recent).toHaveLength(1);
    expect(rig.desktop.recent[0]).toMatchObject({ path: '/a.ovp', name: 'New name' });
  });

  it('shows the list, then marks the entries whose file is gone', async () => {
    const rig = makeRig();
    rig.desktop.recent = [
      { path: '/here.ovp', name: 'Here', color: '#e8593a', lastOpenedAt: '2026-01-02T00:00:00.000Z' },
      { path: '/gone.ovp', name: 'Gone', color: '#e8593a', lastOpenedAt: '2026-01-01T00:00:00.000Z' },
      42 as never,
    ];
    rig.desktop.files.set('/here.ovp', new Uint8Array());
    rig.app.openRecentProjectsScreen();
    expect(rig.app.showRecentProjects).toBe(true);
    await settle();
    expect(rig.app.recentProjects.map((entry) => entry.name)).toEqual(['Here', 'Gone']);
    expect([...rig.app.recentProjectsMissing]).toEqual(['/gone.ovp']);

    await rig.app.removeRecentEntry('/gone.ovp');
    expect(rig.app.recentProjects.map((entry) => entry.name)).toEqual(['Here']);
    expect(rig.app.recentProjectsMissing.size).toBe(0);
  });

  it('the start screen closes only over an open project', async () => {
    const rig = makeRig();
    rig.app.showRecentProjects = true;
    rig.app.closeRecentProjects();
    expect(rig.app.showRecentProjects).toBe(true);
    await rig.savedProject('/a.ovp', { tracks: [] });
    await rig.app.openFilePath('/a.ovp');
    rig.app.openRecentProjectsScreen();
    rig.app.closeRecentProjects();
    expect(rig.app.showRecentProjects).toBe(false);
  });
});

describe('the web demo', () => {
  it('refuses the desktop flows with the demo text and changes nothing else', async () => {
    const rig = makeRig({ kind: 'demo' });
    for (const flow of [
      () => rig.app.openNewProjectModal(),
      () => rig.app.handleSaveProject(),
      () => rig.app.handleCompleteExport(),
      () => rig.app.handleOpenProjectFile(new File(['x'], 'a.ove')),
    ]) {
      await flow();
      expect(rig.app.appModal?.message).toBe(translate('demo.desktopOnly'));
      rig.app.resolveAppModal(true);
    }
    expect(rig.app.newProjectModalOpen).toBe(false);
    expect(rig.app.saveState).toBe('idle');
  });

  it("decodes an opened project's tracks from the bytes it read, not from their files read back", async () => {
    const rig = makeRig({ kind: 'demo' });
    const bytes = await rig.files.exportProject({
      name: 'Exemplo',
      color: '#00796b',
      timeline: [],
      library: [{ name: 'Bell', blob: audioFile('Bell.wav', 3000) }, { name: 'Gong', blob: audioFile('Gong.wav', 1000) }],
      trackSettings: {},
      logText: '',
    });
    vi.stubGlobal('fetch', async () => new Response(bytes as BlobPart));
    const readBack = vi.spyOn(Blob.prototype, 'arrayBuffer');
    await rig.app.init();
    await Promise.all(rig.app.library.map((item) => item.decodePromise));
    expect(rig.engine.decodeSizes).toEqual([3000, 1000]);
    const trackFiles = rig.app.library.map((item) => item.blob);
    expect(readBack.mock.contexts.filter((file) => trackFiles.includes(file as File))).toEqual([]);
    readBack.mockRestore();
  });

  it('makes the audio context while the example is still coming, not at its first decode', async () => {
    const rig = makeRig({ kind: 'demo' });
    let answer!: (response: Response) => void;
    vi.stubGlobal('fetch', () => new Promise<Response>((resolve) => (answer = resolve)));
    const started = rig.app.init();
    await vi.waitFor(() => expect(rig.engine.calls).toContain('ensureContext'));
    expect(rig.engine.decodeSizes).toEqual([]);
    answer(new Response('gone', { status: 404 }));
    await started;
    expect(rig.app.demoExampleFailed).toBe(true);
  });

  it('loads the example beside the page; a failure is marked and can be retried', async () => {
    const rig = makeRig({ kind: 'demo' });
    const bytes = await rig.files.exportProject({
      name: 'Exemplo',
      color: '#00796b',
      timeline: [],
      library: [{ name: 'Bell', blob: audioFile('Bell.wav') }],
      trackSettings: {},
      logText: '',
    });
    const fetched: string[] = [];
    const answers = [new Response('gone', { status: 404 }), new Response(bytes as BlobPart)];
    vi.stubGlobal('fetch', async (url: URL) => {
      fetched.push(String(url));
      return answers.shift()!;
    });
    await rig.app.init();
    expect(rig.app.demoExampleFailed).toBe(true);
    const failure = (await rig.logLines()).find((line) => line.message === 'Falha ao carregar o projeto de demonstração');
    expect(failure?.context?.error).toContain('404');

    await rig.app.retryDemoExample();
    expect(rig.app.demoExampleFailed).toBe(false);
    expect(rig.app.projectName).toBe('Exemplo');
    expect(rig.app.library.map((item) => item.name)).toEqual(['Bell']);
    expect(rig.app.saveState).toBe('idle');
    expect(fetched.every((url) => url.endsWith('/example-project.ove'))).toBe(true);
  });
});
