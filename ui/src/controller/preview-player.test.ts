import { beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryLogger } from '../composition/memory-logger';
import { PreviewPlayer } from './preview-player.svelte';
import { FakeAudioElement } from './testing/fake-audio-element';
import { ManualFrames } from './testing/manual-frames';

const a = { key: 'lib_a.wav_10', url: 'blob:a', name: 'a' };
const b = { key: 'lib_b.wav_20', url: 'blob:b', name: 'b' };

// Fades last the engine's click-free fade: 60 ms here.
const FADE_MS = 60;

function rig() {
  for (const channel of ['log', 'warn', 'error'] as const) vi.spyOn(console, channel).mockImplementation(() => {});
  const audio = new FakeAudioElement();
  const frames = new ManualFrames();
  const logger = new MemoryLogger();
  const player = new PreviewPlayer(() => FADE_MS / 1000, logger, audio, frames);
  const settle = async () => {
    for (let i = 0; i < 3; i++) await Promise.resolve();
  };
  /** Lets the element start, then draws frames until every fade has ended. */
  const run = async (ms = 200) => {
    await settle();
    frames.draw(ms);
    await settle();
    frames.draw(ms);
  };
  return { audio, frames, logger, player, run };
}

describe('the preview player', () => {
  let r: ReturnType<typeof rig>;
  beforeEach(() => {
    r = rig();
  });

  it('starts a track from its top and fades it in from silence to the volume cap', async () => {
    const { audio, player, run } = r;
    audio.currentTime = 7;
    player.toggle(a);
    expect(audio.src).toBe('blob:a');
    expect(audio.currentTime).toBe(0);
    expect(audio.volume).toBe(0);
    expect(player.currentKey).toBe(a.key);
    await run();
    expect(player.playing).toBe(true);
    expect(audio.volume).toBe(1);
    // The fade rises through the frames, never jumping to full at once.
    const rising = audio.volumes.filter((v) => v > 0 && v < 1);
    expect(rising.length).toBeGreaterThan(1);
  });

  it('pauses the sounding track after a fade-out and resumes it where it was, fading in again', async () => {
    const { audio, player, run } = r;
    player.toggle(a);
    await run();
    audio.currentTime = 3.5;

    player.toggle(a);
    expect(player.playing).toBe(true);
    await run();
    expect(audio.paused).toBe(true);
    expect(player.playing).toBe(false);
    expect(audio.volume).toBe(0);
    expect(player.currentKey).toBe(a.key);

    player.toggle(a);
    expect(audio.currentTime).toBe(3.5);
    await run();
    expect(audio.paused).toBe(false);
    expect(audio.volume).toBe(1);
  });

  it('fades the sounding track out before it starts another from its top', async () => {
    const { audio, player, run, frames } = r;
    player.toggle(a);
    await run();
    audio.currentTime = 2;

    player.toggle(b);
    // Still the first track while it fades.
    frames.draw(30);
    expect(audio.src).toBe('blob:a');
    expect(audio.volume).toBeGreaterThan(0);
    await run();
    expect(audio.src).toBe('blob:b');
    expect(audio.currentTime).toBe(0);
    expect(player.currentKey).toBe(b.key);
    expect(audio.paused).toBe(false);
    expect(audio.volume).toBe(1);
  });

  it('lets the last command win: a fade overtaken by a newer command does nothing more', async () => {
    const { audio, player, run, frames } = r;
    player.toggle(a);
    await run();
    player.toggle(b);
    frames.draw(20);
    // The first track again halfway through the switch: the switch is called off and the
    // second track never starts.
    player.toggle(a);
    await run();
    expect(audio.src).toBe('blob:a');
    expect(audio.paused).toBe(true);
    expect(player.currentKey).toBe(a.key);
  });

  it('starts a track that has ended from its top again', async () => {
    const { audio, player, run } = r;
    player.toggle(a);
    await run();
    audio.duration = 10;
    audio.end();
    expect(player.currentKey).toBeNull();
    expect(player.playing).toBe(false);
    expect(player.progressPct).toBe(100);

    player.toggle(a);
    expect(audio.currentTime).toBe(0);
    expect(player.currentKey).toBe(a.key);
  });

  it('seeks only within the loaded track and starts it there when paused', async () => {
    const { audio, player, run } = r;
    player.seek(a, 0.5);
    expect(audio.currentTime).toBe(0);
    expect(audio.paused).toBe(true);

    player.toggle(a);
    await run();
    player.toggle(a);
    await run();
    audio.duration = 20;

    player.seek(b, 0.5);
    expect(audio.currentTime).toBe(0);

    player.seek(a, 0.25);
    expect(audio.currentTime).toBe(5);
    expect(player.progressPct).toBe(25);
    expect(audio.volume).toBe(0);
    await run();
    expect(audio.paused).toBe(false);
    expect(audio.volume).toBe(1);

    player.seek(a, 1.7);
    expect(audio.currentTime).toBe(20);
  });

  it('does not seek a track whose length is not known yet', async () => {
    const { audio, player, run } = r;
    player.toggle(a);
    await run();
    audio.currentTime = 1;
    player.seek(a, 0.5);
    expect(audio.currentTime).toBe(1);
  });

  it.each([
    [150, 1],
    [100, 1],
    [40, 0.4],
    [0, 0],
  ])('caps the preview at %d %% master volume to %d', async (pct, volume) => {
    const { audio, player, run } = r;
    player.toggle(a);
    await run();
    player.setMasterVolumePct(pct);
    expect(audio.volume).toBeCloseTo(volume, 6);
    player.toggle(a);
    await run();
    player.toggle(a);
    await run();
    expect(audio.volume).toBeCloseTo(volume, 6);
  });

  it('ends a fade-in at the master volume set while it ran', async () => {
    const { audio, player, run, frames } = r;
    player.toggle(a);
    for (let i = 0; i < 3; i++) await Promise.resolve();
    frames.draw(FADE_MS / 2);
    expect(audio.volume).toBeGreaterThan(0.2);
    const from = audio.volumes.length;
    player.setMasterVolumePct(40);
    await run();
    expect(audio.volume).toBeCloseTo(0.4, 6);
    expect(Math.max(...audio.volumes.slice(from))).toBeCloseTo(0.4, 6);
  });

  it('leaves a paused element’s volume alone when the master volume changes', () => {
    const { audio, player } = r;
    player.setMasterVolumePct(40);
    expect(audio.volumes).toEqual([]);
    expect(player.targetVolume).toBe(0.4);
  });

  it('fades out on stop and keeps the track loaded; a stop with nothing sounding does nothing', async () => {
    const { audio, player, run } = r;
    player.stop();
    expect(player.token).toBe(0);
    player.toggle(a);
    await run();
    player.stop();
    await run();
    expect(audio.paused).toBe(true);
    expect(player.currentKey).toBe(a.key);
  });

  it('forgets the track on reset, cancelling a fade under way', async () => {
    const { audio, player, run, frames } = r;
    player.toggle(a);
    await run();
    player.toggle(b);
    frames.draw(20);
    player.reset();
    expect(audio.paused).toBe(true);
    expect(player.currentKey).toBeNull();
    expect(player.playing).toBe(false);
    await run();
    expect(audio.src).toBe('blob:a');
    expect(audio.paused).toBe(true);
  });

  it('logs a track the element refuses to play and does not show it as sounding', async () => {
    const { audio, player, run, logger } = r;
    audio.playFailure = new DOMException('no supported source', 'NotSupportedError');
    player.toggle(a);
    await run();
    expect(player.playing).toBe(false);
    const lines = (await logger.readAll()).trim().split('\n').map((line) => JSON.parse(line));
    expect(lines).toMatchObject([
      { level: 'error', message: 'Falha ao tocar prévia', context: { name: 'a', error: 'NotSupportedError: no supported source' } },
    ]);
  });

  it('moves its progress with the element’s position', () => {
    const { audio, player } = r;
    audio.duration = 8;
    audio.currentTime = 2;
    audio.dispatchEvent(new Event('timeupdate'));
    expect(player.progressPct).toBe(25);
    audio.duration = Number.POSITIVE_INFINITY;
    audio.dispatchEvent(new Event('timeupdate'));
    expect(player.progressPct).toBe(0);
  });
});
