import { describe, expect, it } from 'vitest';
import type { Cue } from '../model/cue';
import { MemoryProjectMetaStore } from './memory-project-meta-store';
import { MemoryTimelineStore } from './memory-timeline-store';
import { MemoryTrackSettingsStore } from './memory-track-settings-store';

describe('the web demo’s memory stores', () => {
  it('start with an empty list, an empty map and an unnamed project in the default colour', async () => {
    expect(await new MemoryTimelineStore().load()).toEqual([]);
    expect(await new MemoryTrackSettingsStore().load()).toEqual({});
    expect(await new MemoryProjectMetaStore().load()).toEqual({ name: '', color: '#e8593a' });
  });

  it('hand back the very value saved last', async () => {
    const cues: Cue[] = [{ id: 'c', libId: 'lib_a.wav_1', name: 'a', loop: false, start: 0, end: null }];
    const timeline = new MemoryTimelineStore();
    await timeline.save([]);
    await timeline.save(cues);
    expect(await timeline.load()).toBe(cues);

    const settings = { a: { loop: true, start: 1, end: 2 } };
    const trackSettings = new MemoryTrackSettingsStore();
    await trackSettings.save(settings);
    expect(await trackSettings.load()).toBe(settings);

    const meta = { name: 'Ensaio', color: '#283593' };
    const metaStore = new MemoryProjectMetaStore();
    await metaStore.save(meta);
    expect(await metaStore.load()).toBe(meta);
  });
});
