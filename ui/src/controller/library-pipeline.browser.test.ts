import { describe, expect, it } from 'vitest';
import { AudioEngine } from '../audio/audio-engine';
import { wav } from '../audio/testing/wav';
import { AppController } from './app-controller.svelte';
import { rigOptions } from './testing/rig-options';

// A quarter of a second of a 440 Hz tone at half scale, made by fixtures/make-fixtures.sh.
const FIXTURES = ['tone.wav', 'tone.mp3', 'tone.ogg', 'tone.flac'];

async function fixture(name: string): Promise<File> {
  const response = await fetch(new URL(`./fixtures/${name}`, import.meta.url));
  if (!response.ok) throw new Error(`fixture ${name}: ${response.status}`);
  return new File([await response.blob()], name);
}

/** Mono 16-bit PCM, a 440 Hz tone long enough that it can't end on its own within a test's waits. */
function longTone(seconds = 4, rate = 8000): File {
  const samples = Float32Array.from({ length: seconds * rate }, (_, i) => Math.sin((2 * Math.PI * 440 * i) / rate) * 0.5);
  return new File([wav(samples, rate)], 'long-tone.wav', { type: 'audio/wav' });
}

/** A controller over the real engine in Chromium, with the browser kind that may import audio. */
function controller() {
  const engine = new AudioEngine();
  const { options, logger } = rigOptions({ engine, kind: 'dev-browser' });
  const core = new AppController(options);
  return { core, engine, logger };
}

describe('the library pipeline in a real browser', () => {
  it('decodes WAV, MP3, Ogg Vorbis and FLAC through the engine and marks an undecodable file', async () => {
    const { core, logger } = controller();
    const broken = new File([new TextEncoder().encode('ID3 this is not audio at all')], 'tone-broken.mp3');
    const files = [...(await Promise.all(FIXTURES.map(fixture))), broken];

    await core.handleImportFiles(files);

    expect(core.busyProgress).toBeNull();
    expect(core.saveState).toBe('saved');
    const byFile = new Map(core.library.map((item) => [item.blob.name, item]));
    expect([...byFile.keys()].sort()).toEqual([...FIXTURES, 'tone-broken.mp3'].sort());
    for (const name of FIXTURES) {
      const item = byFile.get(name)!;
      expect(item.status, name).toBe('ready');
      expect(item.buffer, name).toBeInstanceOf(AudioBuffer);
      // MP3 carries its encoder's padding; every format is within a few frames of a quarter second.
      expect(item.duration, name).toBeGreaterThan(0.2);
      expect(item.duration, name).toBeLessThan(0.5);
      const peaks = await core.ensurePeaks(item);
      expect(peaks, name).toHaveLength(240);
      expect(Math.max(...peaks!), name).toBeGreaterThan(0.3);
      expect(Math.max(...peaks!), name).toBeLessThan(0.7);
    }

    const failed = byFile.get('tone-broken.mp3')!;
    expect(failed.status).toBe('error');
    expect(failed.buffer).toBeNull();
    expect(await core.ensurePeaks(failed)).toBeNull();
    const errors = (await logger.readAll())
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line))
      .filter((line) => line.level === 'error');
    expect(errors).toEqual([
      expect.objectContaining({ message: 'Falha ao decodificar áudio', context: expect.objectContaining({ name: 'tone-broken' }) }),
    ]);
    expect(core.appModal).toBeNull();
  });

  it('learns the length of a track whose decode runs long from the probe element’s metadata', async () => {
    const { core, engine } = controller();
    const decode = engine.decode.bind(engine);
    let finishDecode!: () => void;
    const held = new Promise<void>((resolve) => (finishDecode = resolve));
    engine.decode = async (bytes) => {
      await held;
      return decode(bytes);
    };
    const file = await fixture('tone.wav');
    core._pipeline.register({ key: `lib_tone.wav_${file.size}`, name: 'tone', size: file.size, blob: file });
    const item = core.library[0];
    await expect.poll(() => item.duration, { timeout: 3000 }).toBeCloseTo(0.25, 2);
    expect(item.status).toBe('decoding');
    finishDecode();
    await item.decodePromise;
    expect(item.duration).toBeCloseTo(0.25, 2);
  });

  it('auditions a track on its own audio element, and pauses it after the fade-out', async () => {
    const { core } = controller();
    // The quarter-second fixture could end by itself under load before its fade-out paused it.
    await core.handleImportFiles([longTone()]);
    const item = core.library[0];
    core.togglePreview(item);
    expect(core.previewingKey).toBe(item.key);
    await expect.poll(() => core.previewPlaying, { timeout: 3000 }).toBe(true);
    core.togglePreview(item);
    // The player learns of the pause from the element's event, a moment after `paused` flips.
    await expect.poll(() => core.previewPlaying, { timeout: 3000 }).toBe(false);
    expect(core.preview.audio.paused).toBe(true);
    expect(core.previewingKey).toBe(item.key);
  });
});
