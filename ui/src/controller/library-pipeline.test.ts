import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLocale } from '../i18n/locale-store.svelte';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { FakeAudioElement } from './testing/fake-audio-element';
import { fakeAudioBuffer } from './testing/fake-audio-buffer';
import { LibraryReplacedError } from './library-replaced-error';
import { PROBE_LONG_DECODE_MS } from './library-pipeline';
import { DeferredFile } from '../storage/file-bytes';

const until = (check: () => void) => vi.waitFor(check, { timeout: 2000, interval: 2 });

async function sha256(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Texts are asserted in Brazilian Portuguese, whatever language the test machine reports.
beforeEach(() => setLocale('pt-BR'));

describe('importing picked files', () => {
  afterEach(() => vi.restoreAllMocks());

  it('does nothing for a folder that holds no audio file', async () => {
    const { app, engine, autosaveArms } = makeRig({ kind: 'desktop' });
    const paints = vi.spyOn(app, '_yieldForPaint');
    await app.handleImportFiles([audioFile('notas.txt'), audioFile('capa.jpg')]);
    expect(app.busyProgress).toBeNull();
    expect(paints).not.toHaveBeenCalled();
    expect(app.library).toEqual([]);
    expect([app.saveState, autosaveArms()]).toEqual(['idle', 0]);
    expect(engine.calls).not.toContain('decode');
  });

  it('does nothing for files already in the library, and takes one file twice in a pick once', async () => {
    const { app, autosaveArms } = makeRig({ kind: 'desktop' });
    await app.handleImportFiles([audioFile('Aplausos.mp3', 1000), audioFile('Aplausos.mp3', 1000)]);
    expect(app.library).toHaveLength(1);
    expect(autosaveArms()).toBe(1);

    app.saveState = 'saved';
    await app.handleImportFiles([audioFile('Aplausos.mp3', 1000)]);
    expect(app.library).toHaveLength(1);
    expect([app.saveState, autosaveArms()]).toEqual(['saved', 1]);
  });

  it('adds two files of one name but different sizes as two tracks of the same display name', async () => {
    const { app } = makeRig({ kind: 'desktop' });
    await app.handleImportFiles([audioFile('Aplausos.mp3', 1000), audioFile('Aplausos.mp3', 2000)]);
    expect(app.library.map((item) => [item.key, item.name])).toEqual([
      ['lib_Aplausos.mp3_1000', 'Aplausos'],
      ['lib_Aplausos.mp3_2000', 'Aplausos'],
    ]);
  });

  it('imports the audio files sorted by name, ready with their length, buffer and a URL of the file', async () => {
    const { app } = makeRig({ kind: 'desktop' });
    const sino = audioFile('Sino de Cena.wav', 2000);
    await app.handleImportFiles([sino, audioFile('leia-me.txt'), audioFile('Aplausos.mp3', 500)]);
    expect(app.library.map((item) => item.name)).toEqual(['Aplausos', 'Sino de Cena']);
    const item = app.library[1];
    expect(item).toMatchObject({ key: 'lib_Sino de Cena.wav_2000', size: 2000, status: 'ready', duration: 2, peaks: null });
    expect(item.blob).toBe(sino);
    expect(item.url).toMatch(/^blob:/);
    expect(item.buffer?.duration).toBe(2);
    expect(await item.decodePromise).toBe(item.buffer);
  });

  it("makes a track's URL when it is first read, once, and the clear revokes just the URLs made", async () => {
    const { app } = makeRig({ kind: 'dev-browser' });
    const create = vi.spyOn(URL, 'createObjectURL');
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    await app.handleImportFiles([audioFile('a.wav'), audioFile('b.wav'), audioFile('c.wav')]);
    expect(create).not.toHaveBeenCalled();
    const url = app.library[1].url;
    expect(app.library[1].url).toBe(url);
    expect(create).toHaveBeenCalledTimes(1);
    expect(create).toHaveBeenCalledWith(app.library[1].blob);

    await app._pipeline.clear();
    expect(revoke.mock.calls).toEqual([[url]]);
    vi.restoreAllMocks();
  });

  it('counts ten files on the strip as their decodes end, four at a time, and marks the project unsaved once', async () => {
    const { app, engine, autosaveArms } = makeRig({ kind: 'desktop' });
    engine.holdDecodes = true;
    const files = Array.from({ length: 10 }, (_, i) => audioFile(`Cue ${i + 1}.wav`, 100 + i));
    const labels: string[] = [];
    const importing = app.handleImportFiles(files);
    expect(app.busyProgress).toEqual({ label: 'Importando áudios… 0/10', done: 0, total: 10 });

    for (let finished = 0; finished < 10; finished++) {
      await until(() => expect(engine.pendingDecodes.length).toBe(Math.min(4, 10 - finished)));
      expect(engine.decodesRunning).toBeLessThanOrEqual(4);
      expect(autosaveArms()).toBe(0);
      engine.pendingDecodes.shift()!.resolve(fakeAudioBuffer(new Float32Array(480)));
      await until(() => expect(app.busyProgress?.done ?? 10).toBe(finished + 1));
      if (app.busyProgress) labels.push(app.busyProgress.label);
    }
    await importing;
    expect(engine.mostDecodesAtOnce).toBe(4);
    expect(labels.slice(0, 3)).toEqual(['Importando áudios… 1/10', 'Importando áudios… 2/10', 'Importando áudios… 3/10']);
    expect(app.busyProgress).toBeNull();
    expect(autosaveArms()).toBe(1);
    expect(app.saveState).toBe('unsaved');
    expect(app.library.map((item) => item.status)).toEqual(new Array(10).fill('ready'));
    // The first four read their bytes side by side, so they reach the decoder in any order;
    // the waiting ones start one by one as slots free, in the order the files were registered.
    const sizes = files.map((file) => file.size);
    expect([...engine.decodeSizes.slice(0, 4)].sort((a, b) => a - b)).toEqual(sizes.slice(0, 4));
    expect(engine.decodeSizes.slice(4)).toEqual(sizes.slice(4));
  });

  it('marks an undecodable file as error, logs it, counts it, and imports the others; nothing is shown', async () => {
    const { app, logLines, autosaveArms } = makeRig({ kind: 'desktop' });
    const progress: string[] = [];
    const original = app._yieldForPaint.bind(app);
    vi.spyOn(app, '_yieldForPaint').mockImplementation(async () => {
      progress.push(app.busyProgress!.label);
      await original();
    });
    await app.handleImportFiles([audioFile('a.wav'), audioFile('b.wav', 0, 'not audio at all'), audioFile('c.wav')]);
    expect(app.library.map((item) => [item.name, item.status])).toEqual([
      ['a', 'ready'],
      ['b', 'error'],
      ['c', 'ready'],
    ]);
    expect(app.library[1].buffer).toBeNull();
    await expect(app.library[1].decodePromise).rejects.toThrow('Unable to decode audio data');
    expect(app.appModal).toBeNull();
    expect(app.busyProgress).toBeNull();
    expect(autosaveArms()).toBe(1);
    expect((await logLines()).filter((line) => line.level === 'error')).toEqual([
      expect.objectContaining({
        message: 'Falha ao decodificar áudio',
        context: { name: 'b', error: 'EncodingError: Unable to decode audio data' },
      }),
    ]);
    expect(progress.length).toBe(3);
  });

  it('in the browser kinds stores the cue list and marks the project saved once the import ends', async () => {
    const { app, timelineStore } = makeRig({ kind: 'dev-browser' });
    const saves = vi.spyOn(timelineStore, 'save');
    await app.handleImportFiles([audioFile('a.wav'), audioFile('b.wav')]);
    expect(saves).toHaveBeenCalledTimes(1);
    expect(app.saveState).toBe('saved');
    expect(app.lastSavedAt).toBeInstanceOf(Date);
  });

  it('does nothing while an update installs', async () => {
    const { app } = makeRig({ kind: 'desktop' });
    app.restartLocked = true;
    await app.handleImportFiles([audioFile('a.wav')]);
    expect(app.library).toEqual([]);
    expect(app.appModal).toBeNull();
  });
});

describe('registering one track', () => {
  afterEach(() => vi.restoreAllMocks());

  const track = (name: string, body = 'x'.repeat(1000)) => {
    const file = new File([body], name);
    return { key: `lib_${name}_${file.size}`, name: name.replace(/\.[^.]+$/, ''), size: file.size, blob: file };
  };

  it('on the desktop writes the bytes to the audio cache first and keeps the hash', async () => {
    const { app, engine, desktop } = makeRig({ kind: 'desktop' });
    const cacheAudio = desktop!.cacheAudio.bind(desktop);
    vi.spyOn(desktop!, 'cacheAudio').mockImplementation(async (...args) => {
      const answer = await cacheAudio(...args);
      engine.calls.push('cached');
      return answer;
    });
    app._pipeline.register(track('Aplausos.MP3'));
    const item = app.library[0];
    expect(item.status).toBe('decoding');
    expect('audioHash' in item).toBe(false);
    await item.decodePromise;
    expect(desktop!.cacheWrites).toEqual([{ bytes: 1000, extension: '.mp3', displayName: 'Aplausos' }]);
    expect(engine.calls.filter((call) => call === 'cached' || call === 'decode')).toEqual(['cached', 'decode']);
    expect(item.audioHash).toBe(await sha256('x'.repeat(1000)));
  });

  it('on the desktop keeps the hash of bytes read from the audio cache, with no write or hashing of its own', async () => {
    const { app, engine, desktop } = makeRig({ kind: 'desktop' });
    const written = vi.spyOn(desktop!, 'cacheAudio');
    const bytes = new TextEncoder().encode('x'.repeat(1000));
    const fromCache = new DeferredFile(bytes, 'Aplausos.mp3', 'audio/mpeg', 'ab'.repeat(32));
    app._pipeline.register({ key: 'lib_Aplausos.mp3_1000', name: 'Aplausos', size: 1000, blob: fromCache });
    const item = app.library[0];
    await item.decodePromise;
    expect(written).not.toHaveBeenCalled();
    expect(engine.calls).toContain('decode');
    expect([item.status, item.audioHash]).toEqual(['ready', 'ab'.repeat(32)]);
    // Bytes a project held in its archive are not in the cache yet: they are written as any import.
    app._pipeline.register({ key: 'lib_Vento.mp3_1000', name: 'Vento', size: 1000, blob: new DeferredFile(bytes, 'Vento.mp3', 'audio/mpeg') });
    await app.library[1].decodePromise;
    expect(written).toHaveBeenCalledOnce();
    expect(app.library[1].audioHash).toBe(await sha256('x'.repeat(1000)));
  });

  it('goes on without a hash when the cache write fails, and logs it', async () => {
    const { app, desktop, logLines } = makeRig({ kind: 'desktop' });
    desktop!.cacheFailure = new Error('disk full');
    app._pipeline.register(track('Aplausos.mp3'));
    const item = app.library[0];
    await item.decodePromise;
    expect(item.status).toBe('ready');
    expect(item.audioHash).toBeUndefined();
    expect(await logLines()).toEqual([
      expect.objectContaining({
        level: 'error',
        message: 'Falha ao adicionar áudio ao cache deduplicado',
        context: { name: 'Aplausos', error: 'Error: disk full' },
      }),
    ]);
  });

  it('writes nothing to a cache in the browser kinds', async () => {
    const { app } = makeRig({ kind: 'demo' });
    app._pipeline.register(track('a.wav'));
    await app.library[0].decodePromise;
    expect(app.library[0].audioHash).toBeUndefined();
  });

  it('ignores a track whose key is already in the library', () => {
    const { app } = makeRig({ kind: 'demo' });
    app._pipeline.register(track('a.wav'));
    app._pipeline.register(track('a.wav'));
    expect(app.library).toHaveLength(1);
  });

  it('probes the length only of a track whose decode runs long, and takes the probe’s length whenever its metadata arrives, the decode’s only while none is known', async () => {
    vi.useFakeTimers();
    try {
      const { app, engine, audioElements } = makeRig({ kind: 'demo' });
      // The duration probe made for the item registered n-th (0 = first); element 0 is the preview's.
      const probe = (n: number): FakeAudioElement => audioElements[1 + n];
      // A short track's decode ends before a probe would be worth its media pipeline.
      app._pipeline.register(track('short.wav'));
      await app.library[0].decodePromise;
      await vi.advanceTimersByTimeAsync(PROBE_LONG_DECODE_MS);
      expect(audioElements).toHaveLength(1);
      expect(app.library[0].duration).toBe(1);

      engine.holdDecodes = true;
      app._pipeline.register(track('early.wav'));
      app._pipeline.register(track('late.wav'));
      const [, early, late] = app.library;
      await vi.advanceTimersByTimeAsync(PROBE_LONG_DECODE_MS - 10);
      expect(audioElements).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(10);
      expect([probe(0).src, probe(1).src]).toEqual([early.url, late.url]);
      expect(probe(0).preload).toBe('metadata');

      probe(0).loadMetadata(12.5);
      expect(early.duration).toBe(12.5);
      engine.pendingDecodes[0].resolve(fakeAudioBuffer(new Float32Array(48000)));
      await early.decodePromise;
      expect(early.duration).toBe(12.5);

      engine.pendingDecodes[1].resolve(fakeAudioBuffer(new Float32Array(48000)));
      await late.decodePromise;
      expect(late.duration).toBe(1);
      probe(1).loadMetadata(1.02);
      expect(late.duration).toBe(1.02);
      // The probe lets its media go once it has the length.
      expect(probe(1).src).toBe('');
    } finally {
      vi.useRealTimers();
    }
  });

  it('changes an item in place so that a reader of the library sees its new state', async () => {
    const { app } = makeRig({ kind: 'demo' });
    app._pipeline.register(track('a.wav'));
    const seen = app.library[0];
    await seen.decodePromise;
    expect(seen.status).toBe('ready');
    expect(app.library[0]).toBe(seen);
  });
});

describe('waveform peaks', () => {
  it('wait for the decode, give 240 values and are computed once', async () => {
    const { app, engine } = makeRig({ kind: 'demo' });
    engine.holdDecodes = true;
    app._pipeline.register({ key: 'lib_a.wav_3', name: 'a', size: 3, blob: new File(['abc'], 'a.wav') });
    const item = app.library[0];
    const asked = app.ensurePeaks(item);
    await until(() => expect(engine.pendingDecodes).toHaveLength(1));
    engine.pendingDecodes[0].resolve(fakeAudioBuffer(Float32Array.from({ length: 4800 }, (_, i) => (i === 21 ? -0.75 : 0.1))));
    const peaks = await asked;
    expect(peaks).toHaveLength(240);
    expect(peaks![1]).toBe(0.75);
    expect(peaks![0]).toBeCloseTo(0.1, 6);
    expect(await app.ensurePeaks(item)).toBe(peaks);
    expect(item.peaks).toBe(peaks);
  });

  it('are null for a failed decode, with nothing logged beyond the decode’s own line', async () => {
    const { app, logLines } = makeRig({ kind: 'demo' });
    app._pipeline.register({ key: 'lib_b.wav_9', name: 'b', size: 9, blob: new File(['not audio'], 'b.wav') });
    expect(await app.ensurePeaks(app.library[0])).toBeNull();
    expect(app.library[0].peaks).toBeNull();
    expect((await logLines()).map((line) => line.message)).toEqual(['Falha ao decodificar áudio']);
  });
});

describe('clearing the library', () => {
  afterEach(() => vi.restoreAllMocks());

  it('resets the preview, revokes every URL, empties the list and the kept tracks', async () => {
    const { app } = makeRig({ kind: 'dev-browser' });
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    const clearAll = vi.spyOn(app.trackImportService, 'clearAll');
    await app.handleImportFiles([audioFile('a.wav'), audioFile('b.wav')]);
    const urls = app.library.map((item) => item.url);
    app.togglePreview(app.library[0]);
    expect(app.previewingKey).toBe(app.library[0].key);

    await app._pipeline.clear();
    expect(app.previewingKey).toBeNull();
    expect(revoke.mock.calls.map(([url]) => url)).toEqual(urls);
    expect(app.library).toEqual([]);
    expect(clearAll).toHaveBeenCalledOnce();
  });

  it('drops the removed items\' decodes: a running one keeps its slot to its end, its audio thrown away; a queued one never starts', async () => {
    const { app, engine, logLines } = makeRig({ kind: 'demo' });
    engine.holdDecodes = true;
    for (let i = 1; i <= 5; i++) {
      app._pipeline.register({ key: `lib_${i}.wav_1`, name: `${i}`, size: 1, blob: new File([`${i}`], `${i}.wav`) });
    }
    const [running, , , , queued] = app.library;
    await until(() => expect(engine.pendingDecodes).toHaveLength(4));
    await app._pipeline.clear();
    app._pipeline.register({ key: 'lib_next.wav_1', name: 'next', size: 1, blob: new File(['next'], 'next.wav') });
    expect(app.decodeLimiter.active).toBe(4);

    engine.pendingDecodes[0].resolve(fakeAudioBuffer([0.5]));
    await expect(running.decodePromise).rejects.toThrow(LibraryReplacedError);
    await expect(queued.decodePromise).rejects.toThrow(LibraryReplacedError);
    expect(running.buffer).toBeNull();
    // The freed slot went past the queued old track to the next library's.
    await until(() => expect(engine.pendingDecodes).toHaveLength(5));
    expect(new TextDecoder().decode(engine.pendingDecodes[4].bytes)).toBe('next');
    for (const pending of engine.pendingDecodes.slice(1)) pending.resolve(fakeAudioBuffer([0.5]));
    expect(await app.library[0].decodePromise).toBeTruthy();
    expect(app.library.map((item) => item.status)).toEqual(['ready']);
    expect(app.decodeLimiter.active).toBe(0);
    expect(await logLines()).toEqual([]);
  });
});
