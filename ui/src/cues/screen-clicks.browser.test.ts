import '../kit/style.css';
import { afterEach, describe, expect, it } from 'vitest';
import { page } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import { AudioEngine } from '../audio/audio-engine';
import { wav } from '../audio/testing/wav';
import { AppController } from '../controller/app-controller.svelte';
import { rigOptions } from '../controller/testing/rig-options';
import LibraryPanel from '../frame/library/LibraryPanel.svelte';
import StatusBar from './StatusBar.svelte';
import TimelinePanel from './TimelinePanel.svelte';
import { fontsLoaded } from '../kit/testing/fonts-loaded';
import { mouseClick } from './testing/real-input';
import { showRig } from '../controller/testing/show-rig';

async function mountIn(width: number): Promise<HTMLElement> {
  await page.viewport(1280, 800);
  const host = document.createElement('div');
  host.style.width = `${width}px`;
  document.body.append(host);
  return host;
}

/** A point at a fraction of an element's width, on its middle line. */
function along(el: Element, fraction: number): { x: number; y: number } {
  const box = el.getBoundingClientRect();
  return { x: box.left + box.width * fraction, y: box.top + box.height / 2 };
}

/** Mono 16-bit PCM: a loud 440 Hz first half, then silence. */
function loudThenSilentWav(seconds = 2, rate = 8000): File {
  const count = seconds * rate;
  const samples = Float32Array.from({ length: count }, (_, i) => (i < count / 2 ? Math.sin((2 * Math.PI * 440 * i) / rate) * 0.9 : 0));
  return new File([wav(samples, rate)], 'half.wav', { type: 'audio/wav' });
}

afterEach(() => document.body.replaceChildren());

describe('clicks that land at a place on a bar', () => {
  it('a click at the middle of the progress bar resumes a paused cue from half its region', async () => {
    const { app, engine } = await showRig();
    app.updateCueSettings(app.timeline[0].id, { start: 2, end: 6 });
    app.onSpace();
    app.onEscape();
    expect(app.playbackStatus.paused).toBe(true);
    await render(StatusBar, { props: { app }, target: await mountIn(1000) });
    await fontsLoaded();
    const { x, y } = along(document.querySelector('.progress-bar')!, 0.5);
    await mouseClick(x, y);
    const seek = engine.calls.find((call) => call.startsWith('seekToFraction'));
    expect(Number(seek?.split(' ')[1])).toBeCloseTo(0.5, 2);
    expect(app.playbackStatus).toMatchObject({ playing: true, paused: false, duration: 4 });
    expect(app.playbackStatus.position).toBeCloseTo(2, 1);
  });

  it('a click at three quarters of the preview bar seeks there, one near its left edge near the start', async () => {
    const { app, previewElement } = await showRig({ cues: false });
    await render(LibraryPanel, { props: { app }, target: await mountIn(320) });
    previewElement.duration = 10;
    document.querySelector<HTMLButtonElement>('.preview-btn')!.click();
    await expect.poll(() => document.querySelector('.lib-preview-progress')).not.toBeNull();
    await fontsLoaded();
    const bar = document.querySelector('.lib-preview-progress')!;
    const { x, y } = along(bar, 0.75);
    await mouseClick(x, y);
    expect(previewElement.currentTime).toBeCloseTo(7.5, 1);
    expect(app.previewingKey).toBe(app.library[0].key);
    const edge = along(bar, 0);
    // The row's rounded corner clips the bar's very first pixels.
    await mouseClick(edge.x + 4, edge.y);
    expect(previewElement.currentTime).toBeCloseTo((4 / bar.getBoundingClientRect().width) * 10, 1);
  });
});

describe('the waveform of a decoded track', () => {
  it('holds accent pixels where the audio is loud and none where it is silent', async () => {
    const app = new AppController(rigOptions({ engine: new AudioEngine(), kind: 'dev-browser' }).options);
    await app.handleImportFiles([loudThenSilentWav()]);
    app.addToTimeline(app.library[0]);
    const host = await mountIn(900);
    host.className = 'main-column';
    await render(TimelinePanel, { props: { app }, target: host });
    const canvas = () => document.querySelector<HTMLCanvasElement>('.trim-waveform');
    await expect.poll(() => app.library[0].peaks?.length ?? 0).toBeGreaterThan(0);
    await expect.poll(() => canvas()?.width ?? 0).toBeGreaterThan(300);

    const accent = getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();
    expect(accent).not.toBe('');
    const probe = document.createElement('canvas').getContext('2d')!;
    probe.fillStyle = accent;
    probe.fillRect(0, 0, 1, 1);
    const [r, g, b] = probe.getImageData(0, 0, 1, 1).data;

    const { width, height } = canvas()!;
    const { data } = canvas()!.getContext('2d')!.getImageData(0, 0, width, height);
    const tinted = (x: number): number => {
      let count = 0;
      for (let y = 0; y < height; y++) {
        const i = (y * width + x) * 4;
        // Drawn at 60% opacity: the colour itself with partial alpha.
        if (data[i + 3] > 100 && Math.abs(data[i] - r) < 12 && Math.abs(data[i + 1] - g) < 12 && Math.abs(data[i + 2] - b) < 12) count += 1;
      }
      return count;
    };
    const loud = tinted(Math.round(width * 0.25));
    const silent = tinted(Math.round(width * 0.75));
    expect(loud).toBeGreaterThan(height * 0.5);
    // Silence draws only the 2-pixel floor of a bar.
    expect(silent).toBeLessThanOrEqual(Math.ceil(2 * devicePixelRatio) + 1);
  });
});
