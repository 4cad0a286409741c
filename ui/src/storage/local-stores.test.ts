import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Cue } from '../model/cue';
import { LocalProjectMetaStore } from './local-project-meta-store';
import { LocalTimelineStore } from './local-timeline-store';
import { LocalTrackSettingsStore } from './local-track-settings-store';

const cues: Cue[] = [{ id: 'c1', libId: 'lib_a.wav_1', name: 'a', loop: true, start: 0.5, end: null, tagColor: '#ff0000' }];

/** Local storage that is full (or blocked): every write and read throws. */
const brokenStorage = () =>
  ({
    getItem: () => {
      throw new DOMException('blocked', 'SecurityError');
    },
    setItem: () => {
      throw new DOMException('full', 'QuotaExceededError');
    },
  }) as unknown as Storage;

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('the development browser kind’s local-storage stores', () => {
  it('keep their values under their own keys, without the demo prefix', async () => {
    await new LocalTimelineStore().save(cues);
    await new LocalTrackSettingsStore().save({ a: { loop: true, start: 1, end: null } });
    await new LocalProjectMetaStore().save({ name: 'Ensaio', color: '#283593' });
    expect(Object.keys({ ...localStorage }).sort()).toEqual(['orvaneDesk.projectMeta.v1', 'orvaneDesk.timeline.v1', 'orvaneDesk.trackSettings.v2']);
    expect(JSON.parse(localStorage.getItem('orvaneDesk.projectMeta.v1')!)).toEqual({ name: 'Ensaio', color: '#283593' });

    expect(await new LocalTimelineStore().load()).toEqual(cues);
    expect(await new LocalTrackSettingsStore().load()).toEqual({ a: { loop: true, start: 1, end: null } });
    expect(await new LocalProjectMetaStore().load()).toEqual({ name: 'Ensaio', color: '#283593' });
    expect(console.error).not.toHaveBeenCalled();
  });

  it.each([
    ['absent', null, false],
    ['empty', '', false],
    ['not an array', '{"0":1}', false],
    ['not JSON', '[{"id":', true],
  ])('load an empty cue list when the stored one is %s', async (_label, stored, reported) => {
    if (stored !== null) localStorage.setItem('orvaneDesk.timeline.v1', stored);
    expect(await new LocalTimelineStore().load()).toEqual([]);
    if (reported) expect(console.error).toHaveBeenCalledWith('Falha ao carregar o projeto salvo:', expect.any(SyntaxError));
    else expect(console.error).not.toHaveBeenCalled();
  });

  it.each([
    ['absent', null],
    ['an array', '[1,2]'],
    ['null', 'null'],
    ['a number', '5'],
    ['not JSON', '{'],
  ])('load empty track settings when the stored ones are %s', async (_label, stored) => {
    if (stored !== null) localStorage.setItem('orvaneDesk.trackSettings.v2', stored);
    expect(await new LocalTrackSettingsStore().load()).toEqual({});
  });

  it.each([
    ['absent', null, { name: '', color: '#e8593a' }],
    ['not JSON', '{"name"', { name: '', color: '#e8593a' }],
    ['missing its colour', '{"name":"Peça"}', { name: 'Peça', color: '#e8593a' }],
    ['with an empty colour and a numeric name', '{"name":7,"color":""}', { name: '', color: '#e8593a' }],
  ])('load meta defaults silently when the stored value is %s', async (_label, stored, expected) => {
    if (stored !== null) localStorage.setItem('orvaneDesk.projectMeta.v1', stored);
    expect(await new LocalProjectMetaStore().load()).toEqual(expected);
    expect(console.error).not.toHaveBeenCalled();
  });

  it('never pass a storage failure on: loads give defaults, saves report on the console', async () => {
    const storage = brokenStorage();
    await expect(new LocalTimelineStore(storage).save(cues)).resolves.toBeUndefined();
    await expect(new LocalTrackSettingsStore(storage).save({})).resolves.toBeUndefined();
    await expect(new LocalProjectMetaStore(storage).save({ name: 'a', color: '#000000' })).resolves.toBeUndefined();
    expect(vi.mocked(console.error).mock.calls.map(([message]) => message)).toEqual([
      'Falha ao salvar o projeto:',
      'Falha ao salvar os ajustes de faixa:',
      'Falha ao salvar nome/cor do projeto:',
    ]);

    expect(await new LocalTimelineStore(storage).load()).toEqual([]);
    expect(await new LocalTrackSettingsStore(storage).load()).toEqual({});
    expect(await new LocalProjectMetaStore(storage).load()).toEqual({ name: '', color: '#e8593a' });
    expect(vi.mocked(console.error).mock.calls.slice(3).map(([message]) => message)).toEqual([
      'Falha ao carregar o projeto salvo:',
      'Falha ao carregar os ajustes de faixa:',
    ]);
  });
});
