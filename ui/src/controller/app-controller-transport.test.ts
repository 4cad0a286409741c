import { afterEach, describe, expect, it } from 'vitest';
import type { Cue } from '../model/cue';
import { installTransportKeys } from './install-transport-keys';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';
import { makeRig, type ControllerRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';
import { numberedShow } from './testing/numbered-show';
import { playedNames } from './testing/played-names';
import { soundingName } from './testing/sounding-name';
import type { AppController } from './app-controller.svelte';
import { transportKeyHandlersFor } from './transport-key-handlers-for';

const oneSecond = () => fakeAudioBuffer(new Float32Array(48000));

describe('a start waiting for its audio when the show changes', () => {
  /** Six tracks of distinct sizes, one cue each: four decode at once, two wait for a slot. */
  const oldTracks = Array.from({ length: 6 }, (_, i) => audioFile(`Old ${i + 1}.wav`, 1001 + i));
  const newTrack = audioFile('New.wav', 2001);

  async function showOf(files: File[]) {
    const source = makeRig();
    for (const file of files) source.app._pipeline.register(await source.app.trackImportService.persist(file));
    for (const item of source.app.library) source.app.addToTimeline(item);
    await Promise.allSettled(source.app.library.map((item) => item.decodePromise));
    return source.app;
  }

  const changes: [string, (rig: ControllerRig) => Promise<unknown>, number[]][] = [
    [
      'another project is opened',
      async (rig) => {
        const source = await showOf([newTrack]);
        await rig.savedProject('/new.ovp', { name: 'New', tracks: [{ file: newTrack }], timeline: source.timeline });
        return rig.app.openFilePath('/new.ovp');
      },
      [2001],
    ],
    [
      'a new project is created',
      async (rig) => {
        rig.desktop.saveAnswers = ['/fresh.ovp'];
        rig.app.openNewProjectModal();
        rig.app.newProjectName = 'New';
        return rig.app.confirmNewProject();
      },
      [],
    ],
    [
      'the example is opened',
      async (rig) => {
        rig.desktop.saveAnswers = ['/example.ovp'];
        rig.desktop.exampleAssets = [{ name: 'New.mp3', bytes: new TextEncoder().encode('New'.padEnd(2001, '.')) }];
        return rig.app.materializeExampleProject();
      },
      [2001],
    ],
    [
      'a complete export is imported',
      async (rig) => {
        const source = await showOf([newTrack]);
        const bytes = await rig.files.exportProject({
          name: 'New',
          color: '#3ae87b',
          timeline: source.timeline,
          library: source.library,
          trackSettings: {},
          logText: '',
        });
        rig.desktop.files.set('/in/new.ove', bytes);
        rig.desktop.saveAnswers = ['/new.ovp'];
        const flow = rig.app.openFilePath('/in/new.ove');
        await settle();
        rig.app.resolveAppModal(true);
        return flow;
      },
      [2001],
    ],
  ];

  it.each(changes)('is dropped when %s, and the old decodes give way to the new show', async (_, change, newSizes) => {
    const rig = makeRig();
    const source = await showOf(oldTracks);
    await rig.savedProject('/old.ovp', { name: 'Old', tracks: oldTracks.map((file) => ({ file })), timeline: source.timeline });
    rig.engine.holdDecodes = true;
    await rig.app.openFilePath('/old.ovp');
    await settle();
    expect(rig.engine.decodeSizes).toEqual([1001, 1002, 1003, 1004]);

    // One start waits for a decode that runs, one for a decode that has not begun; the later wins.
    void rig.app.playCueAt(0);
    const waiting = rig.app.playCueAt(5);
    const flow = change(rig);
    for (let round = 0; round < 50 && rig.app.autosavePath === '/old.ovp'; round++) await settle();
    expect(rig.app.autosavePath).not.toBe('/old.ovp');

    // Each old decode that ends lets the next queued one through: the new show's, never the old show's.
    for (let i = 0; i < rig.engine.pendingDecodes.length; i++) {
      rig.engine.pendingDecodes[i].resolve(oneSecond());
      await settle();
    }
    await flow;
    await waiting;
    expect(rig.engine.plays).toEqual([]);
    expect(rig.engine.decodeSizes).toEqual([1001, 1002, 1003, 1004, ...newSizes]);
    expect(rig.app.library.map((item) => item.status)).toEqual(newSizes.map(() => 'ready'));
    expect((await rig.logLines()).filter((line) => line.level === 'error')).toEqual([]);
    expect(rig.app.decodeLimiter.active).toBe(0);
  });

  it('is dropped when its cue is removed; another cue removed meanwhile leaves it waiting', async () => {
    const rig = makeRig();
    rig.engine.holdDecodes = true;
    for (const name of ['Kept.wav', 'Gone.wav', 'Other.wav']) {
      rig.app._pipeline.register(await rig.app.trackImportService.persist(audioFile(name)));
    }
    for (const item of rig.app.library) rig.app.addToTimeline(item);
    await settle();
    const [kept, gone] = rig.engine.pendingDecodes;

    const dropped = rig.app.playCueAt(1);
    rig.app.removeFromTimeline(rig.app.timeline[1].id);
    gone.resolve(oneSecond());
    await dropped;
    expect(rig.engine.plays).toEqual([]);

    const start = rig.app.playCueAt(0);
    rig.app.removeFromTimeline(rig.app.timeline[1].id);
    kept.resolve(oneSecond());
    await start;
    expect(playedNames(rig)).toEqual(['Kept']);
  });

  it.each([
    ['sounds', () => {}],
    ['was paused', (app: AppController) => app.onEscape()],
  ])('that Space past the end left with no cue current is silenced when its cue is removed while it %s', async (_, after) => {
    const rig = makeRig();
    rig.engine.holdDecodes = true;
    for (const name of ['First.wav', 'Last.wav']) rig.app._pipeline.register(await rig.app.trackImportService.persist(audioFile(name)));
    for (const item of rig.app.library) rig.app.addToTimeline(item);
    await settle();
    const [first, last] = rig.engine.pendingDecodes;
    first.resolve(oneSecond());
    await settle();
    await rig.app.playCueAt(0);

    // The last cue waits for its audio; a second Space, past the end, leaves no cue current.
    const waiting = rig.app.playCueAt(1);
    rig.app.onSpace();
    expect(rig.app.currentCueIndex).toBe(-1);
    last.resolve(oneSecond());
    await waiting;
    after(rig.app);
    const lastId = rig.app.timeline[1].id;
    expect(rig.app.playbackStatus.cueId).toBe(lastId);

    rig.app.removeFromTimeline(lastId);
    expect(rig.app.playbackStatus).toMatchObject({ cueId: null, playing: false, paused: false });
    // Space starts the show from the top, as the status bar says, and nothing of the removed cue comes back.
    rig.app.onSpace();
    expect(playedNames(rig)).toEqual(['First', 'Last', 'First']);
    expect(soundingName(rig.app)).toBe('First');
  });
});

describe('the keys over the controller', () => {
  let remove: () => void = () => {};
  afterEach(() => remove());

  const key = (init: KeyboardEventInit) =>
    document.body.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));

  it.each([
    ['"q"', { key: 'q' }, 12, 'Cue 11'],
    ['Shift+Q', { key: 'Q', shiftKey: true }, 12, 'Cue 11'],
    ['"0"', { key: '0' }, 12, 'Cue 10'],
    ['"7" with seven cues', { key: '7' }, 7, 'Cue 07'],
  ])('%s fires its cue', async (_, init, count, expected) => {
    const rig = await numberedShow(count);
    remove = installTransportKeys(transportKeyHandlersFor(rig.app));
    key(init);
    expect(playedNames(rig)).toEqual([expected]);
  });

  it.each([
    ['"q" with ten cues', { key: 'q' }, 10],
    ['"7" with five cues', { key: '7' }, 5],
    ['Control+1', { key: '1', ctrlKey: true }, 3],
  ])('%s does nothing', async (_, init, count) => {
    const rig = await numberedShow(count);
    await rig.app.playCueAt(0);
    remove = installTransportKeys(transportKeyHandlersFor(rig.app));
    key(init);
    expect(playedNames(rig)).toEqual(['Cue 01']);
    expect(rig.app.currentCueIndex).toBe(0);
  });

  it('a held Space steps through the cues at the repeat rate', async () => {
    const rig = await numberedShow(3);
    remove = installTransportKeys(transportKeyHandlersFor(rig.app));
    for (let i = 0; i < 3; i++) key({ code: 'Space', key: ' ', repeat: i > 0 });
    expect(playedNames(rig)).toEqual(['Cue 01', 'Cue 02', 'Cue 03']);
  });
});

describe('while an update installs', () => {
  it('cue starts, the preview, imports and the picked project file do nothing; Escape still works', async () => {
    const rig = await numberedShow(2, 'desktop');
    await rig.app.playCueAt(0);
    rig.app.restartLocked = true;
    rig.app.onSpace();
    rig.app.onShiftSpace();
    await rig.app.playCueAt(1);
    rig.app.togglePreview(rig.app.library[1]);
    await rig.app.handleImportFiles([audioFile('New.wav')]);
    expect(playedNames(rig)).toEqual(['Cue 01']);
    expect(rig.app.previewPlaying).toBe(false);
    expect(rig.app.library).toHaveLength(2);

    rig.app.onEscape();
    expect(rig.app.playbackStatus.paused).toBe(true);
    rig.app.releaseRestartLock();
    rig.app.onSpace();
    expect(soundingName(rig.app)).toBe('Cue 01');
  });

  it('a start still waiting for its audio when the restart is let through is never heard', async () => {
    const file = audioFile('Big.wav', 4000);
    const source = await numberedShow(0);
    source.app._pipeline.register(await source.app.trackImportService.persist(file));
    source.app.addToTimeline(source.app.library[0]);
    await source.app.library[0].decodePromise;
    // A show just opened from its file, with nothing waiting to be written.
    const rig = makeRig();
    await rig.savedProject('/show.ovp', { tracks: [{ file }], timeline: source.app.timeline });
    rig.engine.holdDecodes = true;
    await rig.app.openFilePath('/show.ovp');
    await settle();
    const [decode] = rig.engine.pendingDecodes;
    const start = rig.app.playCueAt(0);
    // Nothing sounds yet, so the guard lets the install go ahead and locks the starts.
    expect(await rig.app.prepareForRestart()).toEqual({ ok: true });
    decode.resolve(oneSecond());
    await start;
    expect(playedNames(rig)).toEqual([]);
    expect(rig.app.playbackStatus.playing).toBe(false);
  });

  it('the browser project-file input does nothing', async () => {
    const rig = makeRig({ kind: 'dev-browser' });
    rig.app.restartLocked = true;
    await rig.app.handleOpenProjectFile(new File(['x'], 'show.ove'));
    expect(rig.app.busyProgress).toBeNull();
    expect(await rig.logLines()).toEqual([]);
  });
});
