import { afterEach, describe, expect, it } from 'vitest';
import type { Cue } from '../model/cue';
import { fileOf } from '../storage/file-bytes';
import { installTransportKeys, rehearsalSpacePress } from './install-transport-keys';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';
import type { AppController } from './app-controller.svelte';
import { transportKeyHandlersFor } from './transport-key-handlers-for';

/** A show of `count` cues, one per track, every track decoded. */
async function show(count: number, kind: 'desktop' | 'demo' = 'desktop', rehearsal = false) {
  const rig = makeRig({ kind, rehearsal });
  const files = Array.from({ length: count }, (_, i) => audioFile(`Cue ${String(i + 1).padStart(2, '0')}.wav`));
  for (const file of files) rig.app._pipeline.register(await rig.app.trackImportService.persist(file));
  for (const item of rig.app.library) rig.app.addToTimeline(item);
  await Promise.allSettled(rig.app.library.map((item) => item.decodePromise));
  rig.engine.calls.length = 0;
  return rig;
}

const oneSecond = () => fakeAudioBuffer(new Float32Array(48000));

const played = (rig: Awaited<ReturnType<typeof show>>) => rig.engine.plays.map((call) => (call.cue as Cue).name);

function sounding(app: AppController): string | null {
  return app.playbackStatus.playing ? (app.timeline.find((cue) => cue.id === app.playbackStatus.cueId)?.name ?? null) : null;
}

describe('Space, Shift+Space and Escape', () => {
  it('Space with an empty cue list stops the engine and leaves no cue current', async () => {
    const rig = await show(0);
    rig.app.onSpace();
    expect(rig.engine.calls).toContain('stop');
    expect(rig.app.currentCueIndex).toBe(-1);
    expect(rig.engine.plays).toEqual([]);
  });

  it('steps through the cues; past the last one nothing is current and the next Space starts cue 1', async () => {
    const rig = await show(3);
    for (let i = 0; i < 3; i++) rig.app.onSpace();
    expect(played(rig)).toEqual(['Cue 01', 'Cue 02', 'Cue 03']);
    expect(rig.app.currentCueIndex).toBe(2);
    rig.app.onSpace();
    expect(rig.app.currentCueIndex).toBe(-1);
    expect(rig.app.playbackStatus.playing).toBe(false);
    rig.app.onSpace();
    expect(played(rig).at(-1)).toBe('Cue 01');
    expect(rig.app.currentCueIndex).toBe(0);
  });

  it('Space resumes a paused cue, and Shift+Space while paused on cue 3 starts cue 2', async () => {
    const rig = await show(4);
    await rig.app.playCueAt(2);
    rig.app.onEscape();
    expect(rig.app.playbackStatus.paused).toBe(true);
    rig.app.onSpace();
    expect(rig.engine.calls).toContain('resume');
    expect(sounding(rig.app)).toBe('Cue 03');
    expect(rig.engine.plays).toHaveLength(1);

    rig.app.onEscape();
    rig.app.onShiftSpace();
    expect(played(rig)).toEqual(['Cue 03', 'Cue 02']);
    expect(rig.app.currentCueIndex).toBe(1);
  });

  it.each([
    ['on cue 1 while it sounds', 0],
    ['with no current cue', -1],
  ])('Shift+Space %s does nothing', async (_, start) => {
    const rig = await show(3);
    if (start >= 0) await rig.app.playCueAt(start);
    const plays = rig.engine.plays.length;
    rig.app.onShiftSpace();
    expect(rig.engine.plays).toHaveLength(plays);
    expect(rig.app.currentCueIndex).toBe(start);
    if (start >= 0) expect(sounding(rig.app)).toBe('Cue 01');
  });

  it('Escape twice pauses, then stops; the cue stays current and Space starts the following one', async () => {
    const rig = await show(3);
    await rig.app.playCueAt(0);
    rig.app.onEscape();
    expect(rig.app.playbackStatus).toMatchObject({ paused: true, playing: false });
    rig.app.onEscape();
    expect(rig.app.playbackStatus).toMatchObject({ paused: false, playing: false, cueId: null });
    expect(rig.app.currentCueIndex).toBe(0);
    rig.app.onSpace();
    expect(played(rig)).toEqual(['Cue 01', 'Cue 02']);
  });

  it('a start stops the preview first', async () => {
    const rig = await show(2);
    rig.app.togglePreview(rig.app.library[1]);
    await settle(2);
    expect(rig.app.previewPlaying).toBe(true);
    rig.app.onSpace();
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(rig.app.previewPlaying).toBe(false);
    expect(played(rig)).toEqual(['Cue 01']);
  });
});

describe('starting a cue', () => {
  it('plays within the call when the audio is decoded, before anything waits', async () => {
    const rig = await show(2);
    void rig.app.playCueAt(1);
    expect(played(rig)).toEqual(['Cue 02']);
    expect(rig.engine.calls).toEqual(['ensureContext', 'stop', 'play']);
  });

  it('an index outside the list stops and leaves no cue current', async () => {
    const rig = await show(2);
    await rig.app.playCueAt(0);
    await rig.app.playCueAt(5);
    expect(rig.app.currentCueIndex).toBe(-1);
    expect(rig.app.playbackStatus.playing).toBe(false);
  });

  it('the last press wins over a cue still decoding', async () => {
    const rig = makeRig();
    rig.engine.holdDecodes = true;
    for (const name of ['Slow.wav', 'Ready.wav']) rig.app._pipeline.register(await rig.app.trackImportService.persist(audioFile(name)));
    for (const item of rig.app.library) rig.app.addToTimeline(item);
    await settle();
    // The second track decodes at once; the first waits.
    const [slow, ready] = rig.engine.pendingDecodes;
    ready.resolve(oneSecond());
    await settle();

    const first = rig.app.playCueAt(0);
    expect(rig.app.currentCueIndex).toBe(0);
    await rig.app.playCueAt(1);
    expect(played(rig)).toEqual(['Ready']);
    slow.resolve(oneSecond());
    await first;
    expect(played(rig)).toEqual(['Ready']);
    expect(rig.app.currentCueIndex).toBe(1);
  });

  it('a start still waiting for its decode plays when it ends, even after an Escape', async () => {
    const rig = makeRig();
    rig.engine.holdDecodes = true;
    rig.app._pipeline.register(await rig.app.trackImportService.persist(audioFile('Late.wav')));
    rig.app.addToTimeline(rig.app.library[0]);
    await settle();
    const start = rig.app.playCueAt(0);
    rig.app.onEscape();
    const [late] = rig.engine.pendingDecodes;
    late.resolve(oneSecond());
    await start;
    expect(played(rig)).toEqual(['Late']);
  });

  it.each([
    ['loop', { loop: true }],
    ['trims', { start: 1, end: 3 }],
    ['fade-in', { fadeInSec: 2 }],
  ])('a start still waiting for its decode plays the cue with its %s as edited meanwhile, not as at the press', async (_, patch) => {
    const rig = makeRig();
    rig.engine.holdDecodes = true;
    rig.app._pipeline.register(await rig.app.trackImportService.persist(audioFile('Big.wav', 4000)));
    rig.app.addToTimeline(rig.app.library[0]);
    await settle();
    const [decode] = rig.engine.pendingDecodes;
    const start = rig.app.playCueAt(0);
    rig.app.updateCueSettings(rig.app.timeline[0].id, patch);
    decode.resolve(fakeAudioBuffer(new Float32Array(48000 * 4)));
    await start;
    expect(rig.engine.plays).toHaveLength(1);
    expect(rig.engine.plays[0].cue as Cue).toMatchObject(patch);
  });

  it('a start waiting for its audio moves its decode, then the next cue\'s, ahead of the queued ones', async () => {
    const rig = makeRig();
    rig.engine.holdDecodes = true;
    // Sizes tell the decodes apart: cue n's track is 1000 + n bytes.
    const files = Array.from({ length: 8 }, (_, i) => audioFile(`Cue ${i + 1}.wav`, 1001 + i));
    for (const file of files) rig.app._pipeline.register(await rig.app.trackImportService.persist(file));
    for (const item of rig.app.library) rig.app.addToTimeline(item);
    await settle();
    expect(rig.engine.decodeSizes).toEqual([1001, 1002, 1003, 1004]);

    const go = rig.app.playCueAt(6);
    rig.engine.pendingDecodes.shift()!.resolve(oneSecond());
    await settle();
    // Cue 7 took the freed slot; cue 8 is next, then cues 5 and 6 in their order.
    expect(rig.engine.decodeSizes).toEqual([1001, 1002, 1003, 1004, 1007]);
    rig.engine.pendingDecodes.find((decode) => decode.bytes.byteLength === 1007)!.resolve(oneSecond());
    await go;
    expect(played(rig)).toEqual(['Cue 7']);

    while (rig.engine.pendingDecodes.length > 0) {
      rig.engine.pendingDecodes.shift()!.resolve(oneSecond());
      await settle();
    }
    expect(rig.engine.decodeSizes).toEqual([1001, 1002, 1003, 1004, 1007, 1008, 1005, 1006]);
  });

  const byName = (app: AppController, name: string) => app.timeline.find((cue) => cue.name === name)!.id;
  it.each([
    ['a cue above it is removed', (app: AppController) => app.removeFromTimeline(byName(app, 'Cue 3')), [1007, 1005, 1008]],
    ['it is dragged to the top', (app: AppController) => app.reorderTimeline(byName(app, 'Cue 6'), byName(app, 'Cue 1')), [1007, 1005, 1008]],
  ])(
    'a start waiting for its audio while %s makes ready, once it plays, the cue that follows it now',
    async (_, edit, laterDecodes) => {
      const rig = makeRig();
      rig.engine.holdDecodes = true;
      const files = Array.from({ length: 8 }, (_, i) => audioFile(`Cue ${i + 1}.wav`, 1001 + i));
      for (const file of files) rig.app._pipeline.register(await rig.app.trackImportService.persist(file));
      for (const item of rig.app.library) rig.app.addToTimeline(item);
      // Each cue's effects tell them apart.
      rig.app.timeline.forEach((cue, i) => rig.app.updateCueSettings(cue.id, { fx: { delay: { on: true, timeMs: i + 1, feedback: 0 } } }));
      await settle();

      const go = rig.app.playCueAt(5);
      rig.engine.pendingDecodes.shift()!.resolve(oneSecond());
      await settle();
      edit(rig.app);
      rig.engine.pendingDecodes.find((decode) => decode.bytes.byteLength === 1006)!.resolve(oneSecond());
      await go;
      expect(played(rig)).toEqual(['Cue 6']);
      const at = rig.app.currentCueIndex;
      const following = rig.app.timeline[at + 1];
      expect(rig.engine.preparedCues.at(-1)).toEqual(following.fx);

      while (rig.engine.pendingDecodes.length > 0) {
        rig.engine.pendingDecodes.shift()!.resolve(oneSecond());
        await settle();
      }
      // The following cue's decode went first among those still waiting.
      expect(rig.engine.decodeSizes.slice(5)).toEqual(laterDecodes);
    },
  );

  it('an opened show has its cues\' effects made ready, and each GO the next cue\'s, as edited since', async () => {
    const rig = await show(3);
    const reverb = { reverb: { on: true, mix: 0.4, size: 0.8 } };
    rig.app.timeline[1] = { ...rig.app.timeline[1], fx: reverb };
    rig.app._transport.rehearseGoWhenReady();
    expect(rig.engine.preparedShows).toEqual([[undefined, reverb, undefined]]);
    const echo = { delay: { on: true, timeMs: 200, feedback: 0.3 } };
    rig.app.timeline[2] = { ...rig.app.timeline[2], fx: echo };
    for (let i = 0; i < 3; i++) rig.app.onSpace();
    expect(played(rig)).toEqual(['Cue 01', 'Cue 02', 'Cue 03']);
    // Past the last cue there is no next one.
    expect(rig.engine.preparedCues).toEqual([reverb, echo, undefined]);
  });

  it('a start that plays at once moves the next cue\'s decode ahead of the queued ones', async () => {
    const rig = makeRig();
    rig.engine.holdDecodes = true;
    const files = Array.from({ length: 8 }, (_, i) => audioFile(`Track ${i + 1}.wav`, 1001 + i));
    for (const file of files) rig.app._pipeline.register(await rig.app.trackImportService.persist(file));
    // Cue 2 plays the last track, whose decode was queued last.
    for (const at of [0, 7, 1, 2, 3, 4, 5, 6]) rig.app.addToTimeline(rig.app.library[at]);
    await settle();
    rig.engine.pendingDecodes.shift()!.resolve(oneSecond());
    await settle();
    expect(rig.engine.decodeSizes).toEqual([1001, 1002, 1003, 1004, 1005]);

    void rig.app.playCueAt(0);
    expect(played(rig)).toEqual(['Track 1']);
    rig.engine.pendingDecodes.shift()!.resolve(oneSecond());
    await settle();
    expect(rig.engine.decodeSizes.slice(5)).toEqual([1008]);
  });

  it('a cue whose audio is missing is current and silent, and nothing is logged', async () => {
    const rig = await show(1);
    rig.app.timeline = [{ ...rig.app.timeline[0], libId: 'lib_gone.wav_1' }];
    await rig.app.playCueAt(0);
    expect(rig.app.currentCueIndex).toBe(0);
    expect(rig.engine.plays).toEqual([]);
    expect((await rig.logLines()).filter((line) => line.level === 'error')).toEqual([]);
  });

  it('a cue whose decode failed is current and silent, and logs at each start', async () => {
    const rig = makeRig();
    rig.app._pipeline.register(await rig.app.trackImportService.persist(audioFile('Broken.wav', 100, 'not audio')));
    rig.app.addToTimeline(rig.app.library[0]);
    await settle();
    await rig.app.playCueAt(0);
    await rig.app.playCueAt(0);
    expect(rig.engine.plays).toEqual([]);
    expect(rig.app.currentCueIndex).toBe(0);
    const failures = (await rig.logLines()).filter((line) => line.message === 'Falha ao decodificar cue ao tocar');
    expect(failures).toHaveLength(2);
    expect(failures[0].context).toMatchObject({ cue: 'Broken', error: expect.stringContaining('EncodingError') });
  });
});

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

  type Rig = ReturnType<typeof makeRig>;
  const changes: [string, (rig: Rig) => Promise<unknown>, number[]][] = [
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
    expect(played(rig)).toEqual(['Kept']);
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
    expect(played(rig)).toEqual(['First', 'Last', 'First']);
    expect(sounding(rig.app)).toBe('First');
  });
});

describe('the progress bar', () => {
  it('does nothing with no current cue', async () => {
    const rig = await show(1);
    rig.app.onProgressBarClick(0.5);
    expect(rig.engine.calls).toEqual([]);
  });

  it('starts a paused cue at the clicked fraction', async () => {
    const rig = await show(1);
    await rig.app.playCueAt(0);
    rig.app.onEscape();
    rig.app.onProgressBarClick(0.25);
    expect(rig.engine.calls).toContain('seekToFraction 0.25');
    expect(rig.app.playbackStatus).toMatchObject({ playing: true, paused: false, position: 0.25 });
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
    const rig = await show(count);
    remove = installTransportKeys(transportKeyHandlersFor(rig.app));
    key(init);
    expect(played(rig)).toEqual([expected]);
  });

  it.each([
    ['"q" with ten cues', { key: 'q' }, 10],
    ['"7" with five cues', { key: '7' }, 5],
    ['Control+1', { key: '1', ctrlKey: true }, 3],
  ])('%s does nothing', async (_, init, count) => {
    const rig = await show(count);
    await rig.app.playCueAt(0);
    remove = installTransportKeys(transportKeyHandlersFor(rig.app));
    key(init);
    expect(played(rig)).toEqual(['Cue 01']);
    expect(rig.app.currentCueIndex).toBe(0);
  });

  it('a held Space steps through the cues at the repeat rate', async () => {
    const rig = await show(3);
    remove = installTransportKeys(transportKeyHandlersFor(rig.app));
    for (let i = 0; i < 3; i++) key({ code: 'Space', key: ' ', repeat: i > 0 });
    expect(played(rig)).toEqual(['Cue 01', 'Cue 02', 'Cue 03']);
  });
});

describe('while an update installs', () => {
  it('cue starts, the preview, imports and the picked project file do nothing; Escape still works', async () => {
    const rig = await show(2, 'desktop');
    await rig.app.playCueAt(0);
    rig.app.restartLocked = true;
    rig.app.onSpace();
    rig.app.onShiftSpace();
    await rig.app.playCueAt(1);
    rig.app.togglePreview(rig.app.library[1]);
    await rig.app.handleImportFiles([audioFile('New.wav')]);
    expect(played(rig)).toEqual(['Cue 01']);
    expect(rig.app.previewPlaying).toBe(false);
    expect(rig.app.library).toHaveLength(2);

    rig.app.onEscape();
    expect(rig.app.playbackStatus.paused).toBe(true);
    rig.app.releaseRestartLock();
    rig.app.onSpace();
    expect(sounding(rig.app)).toBe('Cue 01');
  });

  it('a start still waiting for its audio when the restart is let through is never heard', async () => {
    const file = audioFile('Big.wav', 4000);
    const source = await show(0);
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
    expect(played(rig)).toEqual([]);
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

describe('the GO rehearsal', () => {
  const rehearsedPlays = (rig: Awaited<ReturnType<typeof show>>) =>
    rig.rehearsals.flatMap((engine) => engine.plays.map((call) => (call.cue as Cue).name));

  it.each([
    ['through the show\'s keys', true],
    ['through the controller alone', false],
  ])('%s, plays the next cue on an engine of its own and leaves the show as it was', async (_, throughKeys) => {
    const rig = await show(3, 'desktop', true);
    if (throughKeys) rig.app.goRehearsalPress = rehearsalSpacePress(transportKeyHandlersFor(rig.app));
    rig.app.rehearseGo();
    expect(rehearsedPlays(rig)).toEqual(['Cue 01']);
    // Its own voice is stopped too: a started one would keep the audio alive.
    expect(rig.rehearsals[0].getStatus().playing).toBe(false);
    expect(rig.engine.calls).toEqual([]);
    expect(rig.app.currentCueIndex).toBe(-1);
    expect(rig.app.playbackStatus.playing).toBe(false);
    // The show's own first GO is still cue 1.
    rig.app.onSpace();
    expect(played(rig)).toEqual(['Cue 01']);
  });

  it.each([
    ['a cue sounds', async (app: AppController) => void (await app.playCueAt(1))],
    [
      'a cue is paused',
      async (app: AppController) => {
        await app.playCueAt(1);
        app.onEscape();
      },
    ],
    [
      'a track previews',
      async (app: AppController) => {
        app.togglePreview(app.library[2]);
        await settle(2);
      },
    ],
  ])('does nothing while %s', async (_, arrange) => {
    const rig = await show(3, 'desktop', true);
    await arrange(rig.app);
    const before = { index: rig.app.currentCueIndex, status: { ...rig.app.playbackStatus }, preview: rig.app.previewPlaying };
    rig.engine.calls.length = 0;
    rig.app.rehearseGo();
    expect(rig.rehearsals).toEqual([]);
    expect(rig.engine.calls).toEqual([]);
    expect({ index: rig.app.currentCueIndex, status: rig.app.playbackStatus, preview: rig.app.previewPlaying }).toEqual(before);
  });

  it('skips a press that would wait for audio, and a real press waiting for its audio still starts after one', async () => {
    const rig = makeRig({ rehearsal: true });
    rig.engine.holdDecodes = true;
    for (const name of ['One.wav', 'Two.wav', 'Three.wav']) {
      rig.app._pipeline.register(await rig.app.trackImportService.persist(audioFile(name)));
    }
    for (const item of rig.app.library) rig.app.addToTimeline(item);
    await settle();
    const [one, two, three] = rig.engine.pendingDecodes;

    rig.app.rehearseGo();
    expect(rig.rehearsals).toEqual([]);

    one.resolve(oneSecond());
    three.resolve(oneSecond());
    await settle();
    const waiting = rig.app.playCueAt(1);
    // With cue 2 current, the next press starts cue 3, whose audio is ready.
    rig.app.rehearseGo();
    expect(rehearsedPlays(rig)).toEqual(['Three']);
    expect(rig.app.currentCueIndex).toBe(1);

    two.resolve(oneSecond());
    await waiting;
    expect(played(rig)).toEqual(['Two']);
  });

  it('runs once after a project opens, when its first cue is decoded, and the show opens as saved', async () => {
    const source = await show(2);
    const rig = makeRig({ rehearsal: true });
    await rig.savedProject('/show.ovp', {
      tracks: source.app.library.map((item) => ({ file: fileOf(item.blob) })),
      timeline: source.app.timeline,
    });
    await rig.app.openFilePath('/show.ovp');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(rehearsedPlays(rig)).toEqual(['Cue 01']);
    expect(rig.engine.plays).toEqual([]);
    expect(rig.app.currentCueIndex).toBe(-1);
    expect(rig.app.saveState).toBe('idle');
  });
});
