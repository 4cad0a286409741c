import { render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import TimelinePanel from '../cues/TimelinePanel.svelte';
import type { Cue } from '../model/cue';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';

afterEach(() => document.body.replaceChildren());

describe('a saved project whose cue list repeats a cue id', () => {
  // A cue copied by hand in the document: the same track twice, the id copied along.
  const cue = (name: string, start: number): Cue => ({ id: 'cue_1', libId: 'lib_Bell.wav_1000', name, loop: false, start, end: null });

  async function opened() {
    const rig = makeRig();
    await rig.savedProject('/show.ovp', { tracks: [{ file: audioFile('Bell.wav') }], timeline: [cue('Bell', 0), cue('Bell again', 4)] });
    await rig.app.openFilePath('/show.ovp');
    await settle();
    expect(rig.app.timeline.map((c) => c.name)).toEqual(['Bell', 'Bell again']);
    return rig;
  }

  it('shows a row for each cue', async () => {
    const rig = await opened();
    const view = render(TimelinePanel, { props: { app: rig.app } });
    flushSync();
    expect(view.container.querySelectorAll('.cue-item')).toHaveLength(2);
  });

  it.each([
    ['an edit', (rig: Awaited<ReturnType<typeof opened>>) => rig.app.updateCueSettings(rig.app.timeline[1].id, { start: 2 }), [0, 2]],
    ['a removal', (rig: Awaited<ReturnType<typeof opened>>) => rig.app.removeFromTimeline(rig.app.timeline[1].id), [0]],
  ])('%s reaches only the cue it was made on, in the list and in the file', async (_label, change, starts) => {
    const rig = await opened();
    change(rig);
    expect(rig.app.timeline.map((c) => c.start)).toEqual(starts);
    expect(await rig.app.handleSaveProject()).toEqual({ ok: true });
    expect((await rig.documentAt('/show.ovp')).timeline.map((c) => c.start)).toEqual(starts);
  });
});
