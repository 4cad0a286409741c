import { describe, expect, it, vi } from 'vitest';
import type { Cue } from '../model/cue';
import type { LibraryItem } from './library-item';
import { makeRig } from './testing/core-rig';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';

/** A decoded library item of `seconds` seconds (at 1 kHz, so buffers stay small). */
function item(name: string, seconds: number | null = 10): LibraryItem {
  const buffer = seconds === null ? null : fakeAudioBuffer(new Float32Array(seconds * 1000), 1000);
  return {
    key: `lib_${name}.wav_${name.length}`,
    blob: new File([name], `${name}.wav`),
    url: `blob:${name}`,
    name,
    size: name.length,
    duration: seconds,
    buffer,
    peaks: null,
    status: buffer ? 'ready' : 'decoding',
    decodePromise: buffer ? Promise.resolve(buffer) : new Promise(() => {}),
  };
}

function cue(id: string, extra: Partial<Cue> = {}): Cue {
  return { id, libId: `lib_${id}.wav_1`, name: id, loop: false, start: 0, end: 10, ...extra };
}

/** A desktop core whose cue list holds a, b, c with b sounding. */
function soundingRig() {
  const rig = makeRig({ kind: 'desktop' });
  rig.core.timeline = [cue('a'), cue('b', { fadeOutSec: 1.5, fx: { reverb: { on: true, mix: 0.3, size: 0.5 } } }), cue('c')];
  rig.core.currentCueIndex = 1;
  rig.engine.voice = { cueId: 'b', looping: true, position: 3, duration: 10 };
  return rig;
}

describe('adding tracks to the cue list', () => {
  it('gives two adds of one track two cues with different ids and the same track and name', () => {
    const { core } = makeRig({ kind: 'desktop' });
    const track = item('Aplausos', 6);
    core.addToTimeline(track);
    core.addToTimeline(track);
    const [first, second] = core.timeline;
    expect(first.id).not.toBe(second.id);
    expect([first.libId, second.libId, first.name, second.name]).toEqual([track.key, track.key, 'Aplausos', 'Aplausos']);
    expect(first).toMatchObject({ loop: false, start: 0, end: 6 });
    expect(core.autosaveArms).toBe(2);
    expect(core.saveState).toBe('unsaved');
  });

  it('starts a new cue with the trims of the last edited cue of its track, whatever that edit changed', () => {
    const { core } = makeRig({ kind: 'desktop' });
    const track = item('Chuva', 20);
    core.addToTimeline(track);
    core.addToTimeline(track);
    const [a, b] = core.timeline;

    core.updateCueSettings(b.id, { start: 2, end: 12, loop: true });
    expect(core.trackSettings).toEqual({ Chuva: { loop: true, start: 2, end: 12 } });
    core.addToTimeline(track);
    expect(core.timeline[2]).toMatchObject({ loop: true, start: 2, end: 12 });

    // Only the colour of the untrimmed cue: its trims become the remembered ones.
    core.updateCueSettings(a.id, { tagColor: '#3949ab' });
    expect(core.trackSettings).toEqual({ Chuva: { loop: false, start: 0, end: 20 } });
    core.addToTimeline(track);
    expect(core.timeline[3]).toMatchObject({ loop: false, start: 0, end: 20 });
  });

  it.each([
    ['the item’s length when it is known', 8, 8],
    ['no end while the item is still decoding', null, null],
  ])('takes for a remembered end of null %s', (_, duration, end) => {
    const { core } = makeRig({ kind: 'desktop' });
    core.trackSettings = { Vento: { loop: true, start: 0.5, end: null } };
    core.addToTimeline(item('Vento', duration));
    expect(core.timeline[0]).toMatchObject({ loop: true, start: 0.5, end });
  });
});

describe('removing cues', () => {
  it('keeps the same cue current when one above it goes', () => {
    const { core, engine } = soundingRig();
    core.removeFromTimeline('a');
    expect(core.timeline.map((c) => c.id)).toEqual(['b', 'c']);
    expect(core.currentCueIndex).toBe(0);
    expect(engine.calls).not.toContain('stop');
    expect(core.playbackStatus.cueId).toBe('b');
  });

  it('stops the current cue when it goes and leaves none current', () => {
    const { core, engine } = soundingRig();
    core.removeFromTimeline('b');
    expect(core.timeline.map((c) => c.id)).toEqual(['a', 'c']);
    expect(core.currentCueIndex).toBe(-1);
    expect(engine.calls).toContain('stop');
    expect(core.playbackStatus).toMatchObject({ cueId: null, playing: false });
    expect(core.autosaveArms).toBe(1);
  });

  it('changes nothing else when a cue after the current one goes, and nothing at all for an unknown id', () => {
    const { core } = soundingRig();
    core.removeFromTimeline('c');
    expect(core.currentCueIndex).toBe(1);
    core.removeFromTimeline('nope');
    expect(core.timeline.map((c) => c.id)).toEqual(['a', 'b']);
    expect(core.autosaveArms).toBe(1);
  });

  it.each([
    [true, ['a', 'c']],
    [false, ['a', 'b', 'c']],
  ])('removes after the confirmation only when it is answered yes (%s)', async (answer, left) => {
    const { core } = soundingRig();
    const asked = core.confirmRemoveFromTimeline('b', 'Aplausos');
    expect(core.appModal).toMatchObject({
      message: 'Remover a cue "Aplausos"? Isso não pode ser desfeito.',
      confirmLabel: 'Remover',
      cancelLabel: 'Cancelar',
    });
    core.resolveAppModal(answer);
    await asked;
    expect(core.timeline.map((c) => c.id)).toEqual(left);
  });
});

describe('editing a cue', () => {
  it('merges the patch into a new record and leaves the other cues as they were', () => {
    const { core } = soundingRig();
    const before = core.timeline;
    core.updateCueSettings('a', { note: 'entra o coro', fadeInSec: 2 });
    expect(core.timeline).not.toBe(before);
    expect(before[0].note).toBeUndefined();
    expect(core.timeline[0]).toMatchObject({ id: 'a', note: 'entra o coro', fadeInSec: 2 });
    expect(core.timeline[1]).toBe(before[1]);
  });

  it('does nothing for an id that is not in the list, and does not mark the project unsaved', () => {
    const { core } = soundingRig();
    const before = core.timeline;
    core.updateCueSettings('nope', { loop: true });
    expect(core.timeline).toBe(before);
    expect([core.autosaveArms, core.saveState]).toEqual([0, 'idle']);
    expect(core.trackSettings).toEqual({});
  });

  it('lets the sounding looping cue run to its end once its loop box is cleared', () => {
    const { core, engine } = soundingRig();
    core.updateCueSettings('b', { loop: false });
    expect(engine.calls).toContain('setLoopLive b false');
    expect(core.playbackStatus).toMatchObject({ cueId: 'b', looping: false });
  });

  it('leaves the sounding voice alone for a patch without the loop key', () => {
    const { core, engine } = soundingRig();
    core.updateCueSettings('b', { start: 1, end: 4, fadeOutSec: 3 });
    expect(engine.calls.some((call) => call.startsWith('setLoopLive'))).toBe(false);
    expect(engine.plays).toEqual([]);
    expect(engine.voice).toMatchObject({ looping: true, duration: 10 });
  });
});

describe('reordering', () => {
  it('keeps the current cue current and sounding when it moves to the top; the next cue follows the new order', () => {
    const { core, engine } = soundingRig();
    core.reorderTimeline('b', 'a');
    expect(core.timeline.map((c) => c.id)).toEqual(['b', 'a', 'c']);
    expect(core.currentCueIndex).toBe(0);
    expect(core.nextCue?.id).toBe('a');
    expect(engine.calls).toEqual([]);
    expect(core.autosaveArms).toBe(1);
  });

  it('marks the project unsaved also when nothing moved', () => {
    const { core } = soundingRig();
    const before = core.timeline;
    core.reorderTimeline('b', 'nope');
    expect(core.timeline).toBe(before);
    expect(core.currentCueIndex).toBe(1);
    expect(core.autosaveArms).toBe(1);
  });

  it('keeps no cue current when none was', () => {
    const { core } = soundingRig();
    core.currentCueIndex = -1;
    core.reorderTimeline('c', 'a');
    expect(core.currentCueIndex).toBe(-1);
  });
});

describe('the live replay while a trim handle is dragged', () => {
  it.each([
    ['the end handle replays the last two seconds before the end point', 1, 8, 'end', 6],
    ['the end handle of a stretch under two seconds replays from the start point', 1, 2.5, 'end', 1],
    ['the start handle replays from the start point', 3, 8, 'start', 3],
    ['an open end counts as the end of the audio', 1, null, 'end', 8],
  ] as const)('%s', (_, start, end, source, resumeAt) => {
    const { core, engine } = soundingRig();
    core.liveSeekWhileDragging('b', true, start, end, item('b', 10), source);
    expect(engine.plays).toHaveLength(1);
    const [{ cue: played, options }] = engine.plays;
    expect(options).toEqual({ resumeAt });
    expect(played).toEqual({
      id: 'b',
      start,
      end,
      loop: true,
      fadeInSec: 0,
      fadeOutSec: 1.5,
      fx: { reverb: { on: true, mix: 0.3, size: 0.5 } },
    });
    expect(core.playbackStatus).toMatchObject({ cueId: 'b', playing: true });
  });

  it.each([
    ['another cue sounds', (rig: ReturnType<typeof soundingRig>) => (rig.engine.voice!.cueId = 'a')],
    ['the cue is paused', (rig: ReturnType<typeof soundingRig>) => rig.engine.pause()],
    ['nothing sounds', (rig: ReturnType<typeof soundingRig>) => rig.engine.stop()],
  ])('does nothing when %s', (_, arrange) => {
    const rig = soundingRig();
    arrange(rig);
    rig.core.liveSeekWhileDragging('b', true, 1, 8, item('b'), 'end');
    expect(rig.engine.plays).toEqual([]);
  });

  it('does nothing while the item has no decoded audio', () => {
    const { core, engine } = soundingRig();
    core.liveSeekWhileDragging('b', true, 1, 8, item('b', null), 'end');
    expect(engine.plays).toEqual([]);
    expect(core._editor.lastLiveSeekAt).toBeUndefined();
  });

  it('replays at most once per 90 ms across every cue and never replays a dropped change later', () => {
    const { core, engine } = soundingRig();
    const track = item('b');
    core.clock = 1000;
    core.liveSeekWhileDragging('b', true, 1, 8, track, 'end');
    core.clock = 1050;
    core.liveSeekWhileDragging('b', true, 1, 7, track, 'end');
    expect(engine.plays.map((p) => p.options?.resumeAt)).toEqual([6]);

    // Another cue within the same 90 ms is dropped too.
    engine.voice = { cueId: 'c', looping: false, position: 0, duration: 10 };
    core.clock = 1080;
    core.liveSeekWhileDragging('c', false, 0, 9, item('c'), 'end');
    core.clock = 1090;
    core.liveSeekWhileDragging('c', false, 0, 9, item('c'), 'end');
    expect(engine.plays.map((p) => [p.cue.id, p.options?.resumeAt])).toEqual([
      ['b', 6],
      ['c', 7],
    ]);
  });
});

describe('marking the project unsaved', () => {
  it('accepts an empty project name as it is and arms the desktop autosave', () => {
    const { core } = makeRig({ kind: 'desktop' });
    core.setProjectName('');
    expect(core.projectName).toBe('');
    expect([core.saveState, core.autosaveArms]).toEqual(['unsaved', 1]);
    core.setProjectName('  Ensaio  ');
    expect(core.projectName).toBe('  Ensaio  ');
    core.setProjectColor('#00897b');
    expect(core.projectColor).toBe('#00897b');
    expect(core.autosaveArms).toBe(3);
  });

  it('in the browser kinds stores the cue list and the trims at once and counts as saved', async () => {
    const { core, timelineStore, trackSettingsStore } = makeRig({ kind: 'dev-browser' });
    core.addToTimeline(item('Apito', 3));
    expect(core.saveState).toBe('saved');
    expect(core.lastSavedAt).toBeInstanceOf(Date);
    expect(await timelineStore.load()).toBe(core.timeline);
    core.updateCueSettings(core.timeline[0].id, { end: 2 });
    expect(await trackSettingsStore.load()).toEqual({ Apito: { loop: false, start: 0, end: 2 } });
  });

  it('in the browser kinds waits for the name and colour to be stored, without touching the save time', async () => {
    const { core, projectMetaStore } = makeRig({ kind: 'dev-browser' });
    let finish!: () => void;
    vi.spyOn(projectMetaStore, 'save').mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    const stored = core._changes.persistMeta();
    core.projectName = 'Estreia';
    expect(core.saveState).toBe('unsaved');
    finish();
    await stored;
    expect(core.saveState).toBe('saved');
    expect(core.lastSavedAt).toBeNull();
  });

  it('in the web demo works in memory only and stays idle', async () => {
    const { core, timelineStore, projectMetaStore } = makeRig({ kind: 'demo' });
    const track = item('Sino', 2);
    core.addToTimeline(track);
    core.addToTimeline(track);
    core.updateCueSettings(core.timeline[0].id, { loop: true });
    core.reorderTimeline(core.timeline[1].id, core.timeline[0].id);
    core.removeFromTimeline(core.timeline[0].id);
    core.setProjectName('Demo');
    expect(core.timeline).toHaveLength(1);
    expect(core.trackSettings).toEqual({ Sino: { loop: true, start: 0, end: 2 } });
    expect([core.saveState, core.lastSavedAt]).toEqual(['idle', null]);
    expect(await timelineStore.load()).toEqual([]);
    expect((await projectMetaStore.load()).name).toBe('');
  });
});
