import { beforeEach, describe, expect, it } from 'vitest';
import type { Cue } from '../model/cue';
import { setLocale } from '../i18n/locale-store.svelte';
import { makeRig } from './testing/controller-rig';
import { decodedItem } from './testing/decoded-item';

// Texts are asserted in Brazilian Portuguese, whatever language the test machine reports.
beforeEach(() => setLocale('pt-BR'));

function cue(id: string, extra: Partial<Cue> = {}): Cue {
  return { id, libId: `lib_${id}.wav_1`, name: id, loop: false, start: 0, end: 10, ...extra };
}

/** A desktop controller whose cue list holds a, b, c with b sounding. */
function soundingRig() {
  const rig = makeRig({ kind: 'desktop' });
  rig.app.timeline = [cue('a'), cue('b', { fadeOutSec: 1.5, fx: { reverb: { on: true, mix: 0.3, size: 0.5 } } }), cue('c')];
  rig.app.currentCueIndex = 1;
  rig.engine.voice = { cueId: 'b', looping: true, position: 3, duration: 10 };
  return rig;
}

describe('adding tracks to the cue list', () => {
  it('gives two adds of one track two cues with different ids and the same track and name', () => {
    const { app, autosaveArms } = makeRig({ kind: 'desktop' });
    const track = decodedItem('Aplausos', 6);
    app.addToTimeline(track);
    app.addToTimeline(track);
    const [first, second] = app.timeline;
    expect(first.id).not.toBe(second.id);
    expect([first.libId, second.libId, first.name, second.name]).toEqual([track.key, track.key, 'Aplausos', 'Aplausos']);
    expect(first).toMatchObject({ loop: false, start: 0, end: 6 });
    expect(autosaveArms()).toBe(2);
    expect(app.saveState).toBe('unsaved');
  });

  it('starts a new cue with the trims of the last edited cue of its track, whatever that edit changed', () => {
    const { app } = makeRig({ kind: 'desktop' });
    const track = decodedItem('Chuva', 20);
    app.addToTimeline(track);
    app.addToTimeline(track);
    const [a, b] = app.timeline;

    app.updateCueSettings(b.id, { start: 2, end: 12, loop: true });
    expect(app.trackSettings).toEqual({ Chuva: { loop: true, start: 2, end: 12 } });
    app.addToTimeline(track);
    expect(app.timeline[2]).toMatchObject({ loop: true, start: 2, end: 12 });

    // Only the colour of the untrimmed cue: its trims become the remembered ones.
    app.updateCueSettings(a.id, { tagColor: '#3949ab' });
    expect(app.trackSettings).toEqual({ Chuva: { loop: false, start: 0, end: 20 } });
    app.addToTimeline(track);
    expect(app.timeline[3]).toMatchObject({ loop: false, start: 0, end: 20 });
  });

  it.each([
    ['the item’s length when it is known', 8, 8],
    ['no end while the item is still decoding', null, null],
  ])('takes for a remembered end of null %s', (_, duration, end) => {
    const { app } = makeRig({ kind: 'desktop' });
    app.trackSettings = { Vento: { loop: true, start: 0.5, end: null } };
    app.addToTimeline(decodedItem('Vento', duration));
    expect(app.timeline[0]).toMatchObject({ loop: true, start: 0.5, end });
  });
});

describe('removing cues', () => {
  it('keeps the same cue current when one above it goes', () => {
    const { app, engine } = soundingRig();
    app.removeFromTimeline('a');
    expect(app.timeline.map((c) => c.id)).toEqual(['b', 'c']);
    expect(app.currentCueIndex).toBe(0);
    expect(engine.calls).not.toContain('stop');
    expect(app.playbackStatus.cueId).toBe('b');
  });

  it('stops the current cue when it goes and leaves none current', () => {
    const { app, engine, autosaveArms } = soundingRig();
    app.removeFromTimeline('b');
    expect(app.timeline.map((c) => c.id)).toEqual(['a', 'c']);
    expect(app.currentCueIndex).toBe(-1);
    expect(engine.calls).toContain('stop');
    expect(app.playbackStatus).toMatchObject({ cueId: null, playing: false });
    expect(autosaveArms()).toBe(1);
  });

  it('changes nothing else when a cue after the current one goes, and nothing at all for an unknown id', () => {
    const { app, autosaveArms } = soundingRig();
    app.removeFromTimeline('c');
    expect(app.currentCueIndex).toBe(1);
    app.removeFromTimeline('nope');
    expect(app.timeline.map((c) => c.id)).toEqual(['a', 'b']);
    expect(autosaveArms()).toBe(1);
  });

  it.each([
    [true, ['a', 'c']],
    [false, ['a', 'b', 'c']],
  ])('removes after the confirmation only when it is answered yes (%s)', async (answer, left) => {
    const { app } = soundingRig();
    const asked = app.confirmRemoveFromTimeline('b', 'Aplausos');
    expect(app.appModal).toMatchObject({
      message: 'Remover a cue "Aplausos"? Isso não pode ser desfeito.',
      confirmLabel: 'Remover',
      cancelLabel: 'Cancelar',
    });
    app.resolveAppModal(answer);
    await asked;
    expect(app.timeline.map((c) => c.id)).toEqual(left);
  });
});

describe('editing a cue', () => {
  it('merges the patch into a new record and leaves the other cues as they were', () => {
    const { app } = soundingRig();
    const before = app.timeline;
    app.updateCueSettings('a', { note: 'entra o coro', fadeInSec: 2 });
    expect(app.timeline).not.toBe(before);
    expect(before[0].note).toBeUndefined();
    expect(app.timeline[0]).toMatchObject({ id: 'a', note: 'entra o coro', fadeInSec: 2 });
    expect(app.timeline[1]).toBe(before[1]);
  });

  it('does nothing for an id that is not in the list, and does not mark the project unsaved', () => {
    const { app, autosaveArms } = soundingRig();
    const before = app.timeline;
    app.updateCueSettings('nope', { loop: true });
    expect(app.timeline).toBe(before);
    expect([autosaveArms(), app.saveState]).toEqual([0, 'idle']);
    expect(app.trackSettings).toEqual({});
  });

  it('lets the sounding looping cue run to its end once its loop box is cleared', () => {
    const { app, engine } = soundingRig();
    app.updateCueSettings('b', { loop: false });
    expect(engine.calls).toContain('setLoopLive b false');
    expect(app.playbackStatus).toMatchObject({ cueId: 'b', looping: false });
  });

  it('leaves the sounding voice alone for a patch without the loop key', () => {
    const { app, engine } = soundingRig();
    app.updateCueSettings('b', { start: 1, end: 4, fadeOutSec: 3 });
    expect(engine.calls.some((call) => call.startsWith('setLoopLive'))).toBe(false);
    expect(engine.plays).toEqual([]);
    expect(engine.voice).toMatchObject({ looping: true, duration: 10 });
  });
});

describe('reordering', () => {
  it('keeps the current cue current and sounding when it moves to the top; the next cue follows the new order', () => {
    const { app, engine, autosaveArms } = soundingRig();
    app.reorderTimeline('b', 'a');
    expect(app.timeline.map((c) => c.id)).toEqual(['b', 'a', 'c']);
    expect(app.currentCueIndex).toBe(0);
    expect(app.nextCue?.id).toBe('a');
    expect(engine.calls).toEqual([]);
    expect(autosaveArms()).toBe(1);
  });

  it('marks the project unsaved also when nothing moved', () => {
    const { app, autosaveArms } = soundingRig();
    const before = app.timeline;
    app.reorderTimeline('b', 'nope');
    expect(app.timeline).toBe(before);
    expect(app.currentCueIndex).toBe(1);
    expect(autosaveArms()).toBe(1);
  });

  it('keeps no cue current when none was', () => {
    const { app } = soundingRig();
    app.currentCueIndex = -1;
    app.reorderTimeline('c', 'a');
    expect(app.currentCueIndex).toBe(-1);
  });
});

describe('the live replay while a trim handle is dragged', () => {
  it.each([
    ['the end handle replays the last two seconds before the end point', 1, 8, 'end', 6],
    ['the end handle of a stretch under two seconds replays from the start point', 1, 2.5, 'end', 1],
    ['the start handle replays from the start point', 3, 8, 'start', 3],
    ['an open end counts as the end of the audio', 1, null, 'end', 8],
  ] as const)('%s', (_, start, end, source, resumeAt) => {
    const { app, engine } = soundingRig();
    app.liveSeekWhileDragging('b', true, start, end, decodedItem('b', 10), source);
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
    expect(app.playbackStatus).toMatchObject({ cueId: 'b', playing: true });
  });

  it.each([
    ['another cue sounds', (rig: ReturnType<typeof soundingRig>) => (rig.engine.voice!.cueId = 'a')],
    ['the cue is paused', (rig: ReturnType<typeof soundingRig>) => rig.engine.pause()],
    ['nothing sounds', (rig: ReturnType<typeof soundingRig>) => rig.engine.stop()],
  ])('does nothing when %s', (_, arrange) => {
    const rig = soundingRig();
    arrange(rig);
    rig.app.liveSeekWhileDragging('b', true, 1, 8, decodedItem('b'), 'end');
    expect(rig.engine.plays).toEqual([]);
  });

  it('does nothing while the item has no decoded audio', () => {
    const { app, engine } = soundingRig();
    app.liveSeekWhileDragging('b', true, 1, 8, decodedItem('b', null), 'end');
    expect(engine.plays).toEqual([]);
    expect(app._editor.lastLiveSeekAt).toBeUndefined();
  });

  it('replays at most once per 90 ms across every cue and never replays a dropped change later', () => {
    const { app, engine, page } = soundingRig();
    const track = decodedItem('b');
    page.clock = 1000;
    app.liveSeekWhileDragging('b', true, 1, 8, track, 'end');
    page.clock = 1050;
    app.liveSeekWhileDragging('b', true, 1, 7, track, 'end');
    expect(engine.plays.map((p) => p.options?.resumeAt)).toEqual([6]);

    // Another cue within the same 90 ms is dropped too.
    engine.voice = { cueId: 'c', looping: false, position: 0, duration: 10 };
    page.clock = 1080;
    app.liveSeekWhileDragging('c', false, 0, 9, decodedItem('c'), 'end');
    page.clock = 1090;
    app.liveSeekWhileDragging('c', false, 0, 9, decodedItem('c'), 'end');
    expect(engine.plays.map((p) => [p.cue.id, p.options?.resumeAt])).toEqual([
      ['b', 6],
      ['c', 7],
    ]);
  });
});
