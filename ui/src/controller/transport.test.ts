import { describe, expect, it } from 'vitest';
import type { Cue } from '../model/cue';
import { IDLE_STATUS } from '../model/playback-status';
import { fileOf } from '../storage/file-bytes';
import type { AppController } from './app-controller.svelte';
import { rehearsalSpacePress } from './install-transport-keys';
import { audioFile } from './testing/audio-file';
import { makeRig } from './testing/controller-rig';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';
import { numberedShow } from './testing/numbered-show';
import { playedNames } from './testing/played-names';
import { settle } from './testing/settle';
import { soundingName } from './testing/sounding-name';
import { transportKeyHandlersFor } from './transport-key-handlers-for';

const oneSecond = () => fakeAudioBuffer(new Float32Array(48000));

describe('Space, Shift+Space and Escape', () => {
  it('Space with an empty cue list stops the engine and leaves no cue current', async () => {
    const rig = await numberedShow(0);
    rig.app.onSpace();
    expect(rig.engine.calls).toContain('stop');
    expect(rig.app.currentCueIndex).toBe(-1);
    expect(rig.engine.plays).toEqual([]);
  });

  it('steps through the cues; past the last one nothing is current and the next Space starts cue 1', async () => {
    const rig = await numberedShow(3);
    for (let i = 0; i < 3; i++) rig.app.onSpace();
    expect(playedNames(rig)).toEqual(['Cue 01', 'Cue 02', 'Cue 03']);
    expect(rig.app.currentCueIndex).toBe(2);
    rig.app.onSpace();
    expect(rig.app.currentCueIndex).toBe(-1);
    expect(rig.app.playbackStatus.playing).toBe(false);
    rig.app.onSpace();
    expect(playedNames(rig).at(-1)).toBe('Cue 01');
    expect(rig.app.currentCueIndex).toBe(0);
  });

  it('Space resumes a paused cue, and Shift+Space while paused on cue 3 starts cue 2', async () => {
    const rig = await numberedShow(4);
    await rig.app.playCueAt(2);
    rig.app.onEscape();
    expect(rig.app.playbackStatus.paused).toBe(true);
    rig.app.onSpace();
    expect(rig.engine.calls).toContain('resume');
    expect(soundingName(rig.app)).toBe('Cue 03');
    expect(rig.engine.plays).toHaveLength(1);

    rig.app.onEscape();
    rig.app.onShiftSpace();
    expect(playedNames(rig)).toEqual(['Cue 03', 'Cue 02']);
    expect(rig.app.currentCueIndex).toBe(1);
  });

  it.each([
    ['on cue 1 while it sounds', 0],
    ['with no current cue', -1],
  ])('Shift+Space %s does nothing', async (_, start) => {
    const rig = await numberedShow(3);
    if (start >= 0) await rig.app.playCueAt(start);
    const plays = rig.engine.plays.length;
    rig.app.onShiftSpace();
    expect(rig.engine.plays).toHaveLength(plays);
    expect(rig.app.currentCueIndex).toBe(start);
    if (start >= 0) expect(soundingName(rig.app)).toBe('Cue 01');
  });

  it('Escape twice pauses, then stops; the cue stays current and Space starts the following one', async () => {
    const rig = await numberedShow(3);
    await rig.app.playCueAt(0);
    rig.app.onEscape();
    expect(rig.app.playbackStatus).toMatchObject({ paused: true, playing: false });
    rig.app.onEscape();
    expect(rig.app.playbackStatus).toMatchObject({ paused: false, playing: false, cueId: null });
    expect(rig.app.currentCueIndex).toBe(0);
    rig.app.onSpace();
    expect(playedNames(rig)).toEqual(['Cue 01', 'Cue 02']);
  });

  it('a start stops the preview first', async () => {
    const rig = await numberedShow(2);
    rig.app.togglePreview(rig.app.library[1]);
    await settle(2);
    expect(rig.app.previewPlaying).toBe(true);
    rig.app.onSpace();
    await new Promise((resolve) => setTimeout(resolve, 200));
    expect(rig.app.previewPlaying).toBe(false);
    expect(playedNames(rig)).toEqual(['Cue 01']);
  });
});

describe('starting a cue', () => {
  it('plays within the call when the audio is decoded, before anything waits', async () => {
    const rig = await numberedShow(2);
    void rig.app.playCueAt(1);
    expect(playedNames(rig)).toEqual(['Cue 02']);
    expect(rig.engine.calls).toEqual(['ensureContext', 'stop', 'play']);
  });

  it('an index outside the list stops and leaves no cue current', async () => {
    const rig = await numberedShow(2);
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
    expect(playedNames(rig)).toEqual(['Ready']);
    slow.resolve(oneSecond());
    await first;
    expect(playedNames(rig)).toEqual(['Ready']);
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
    expect(playedNames(rig)).toEqual(['Late']);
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
    expect(playedNames(rig)).toEqual(['Cue 7']);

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
      expect(playedNames(rig)).toEqual(['Cue 6']);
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
    const rig = await numberedShow(3);
    const reverb = { reverb: { on: true, mix: 0.4, size: 0.8 } };
    rig.app.timeline[1] = { ...rig.app.timeline[1], fx: reverb };
    rig.app._transport.rehearseGoWhenReady();
    expect(rig.engine.preparedShows).toEqual([[undefined, reverb, undefined]]);
    const echo = { delay: { on: true, timeMs: 200, feedback: 0.3 } };
    rig.app.timeline[2] = { ...rig.app.timeline[2], fx: echo };
    for (let i = 0; i < 3; i++) rig.app.onSpace();
    expect(playedNames(rig)).toEqual(['Cue 01', 'Cue 02', 'Cue 03']);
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
    expect(playedNames(rig)).toEqual(['Track 1']);
    rig.engine.pendingDecodes.shift()!.resolve(oneSecond());
    await settle();
    expect(rig.engine.decodeSizes.slice(5)).toEqual([1008]);
  });

  it('a cue whose audio is missing is current and silent, and nothing is logged', async () => {
    const rig = await numberedShow(1);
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

describe('the progress bar', () => {
  it('does nothing with no current cue', async () => {
    const rig = await numberedShow(1);
    rig.app.onProgressBarClick(0.5);
    expect(rig.engine.calls).toEqual([]);
  });

  it('starts a paused cue at the clicked fraction', async () => {
    const rig = await numberedShow(1);
    await rig.app.playCueAt(0);
    rig.app.onEscape();
    rig.app.onProgressBarClick(0.25);
    expect(rig.engine.calls).toContain('seekToFraction 0.25');
    expect(rig.app.playbackStatus).toMatchObject({ playing: true, paused: false, position: 0.25 });
  });
});

describe('the GO rehearsal', () => {
  const rehearsedPlays = (rig: Awaited<ReturnType<typeof numberedShow>>) =>
    rig.rehearsals.flatMap((engine) => engine.plays.map((call) => (call.cue as Cue).name));

  it.each([
    ['through the show\'s keys', true],
    ['through the controller alone', false],
  ])('%s, plays the next cue on an engine of its own and leaves the show as it was', async (_, throughKeys) => {
    const rig = await numberedShow(3, 'desktop', true);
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
    expect(playedNames(rig)).toEqual(['Cue 01']);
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
    const rig = await numberedShow(3, 'desktop', true);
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
    expect(playedNames(rig)).toEqual(['Two']);
  });

  it('runs once after a project opens, when its first cue is decoded, and the show opens as saved', async () => {
    const source = await numberedShow(2);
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

describe('the getters over the playback store and the preview', () => {
  it('name the next cue, the first with none current and none past the end, also while paused', () => {
    const { app } = makeRig({ kind: 'demo' });
    const cue = (id: string) => ({ id, libId: `lib_${id}.wav_1`, name: id, loop: false, start: 0, end: null });
    expect(app.nextCue).toBeNull();
    app.timeline = [cue('a'), cue('b')];
    expect(app.nextCue?.id).toBe('a');
    app.currentCueIndex = 0;
    app.playbackStatus = { ...IDLE_STATUS, cueId: 'a', paused: true };
    expect(app.nextCue?.id).toBe('b');
    app.currentCueIndex = 1;
    expect(app.nextCue).toBeNull();
  });
});
