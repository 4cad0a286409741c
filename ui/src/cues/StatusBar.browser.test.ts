import '../kit/style.css';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { page } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import StatusBar from './StatusBar.svelte';
import { showRig } from '../controller/testing/show-rig';

afterEach(() => document.body.replaceChildren());

/** The share of the bar the fill is drawn over, as the operator sees it. */
function drawnShare(): number {
  flushSync();
  const bar = document.querySelector('.progress-bar')!.getBoundingClientRect();
  const fill = document.querySelector('.progress-fill')!.getBoundingClientRect();
  expect(fill.left).toBeCloseTo(bar.left, 1);
  return fill.width / bar.width;
}

describe('the status bar drawn', () => {
  it('fills its bar from the left as far as the cue has played, keeps it while paused and empties it on stop', async () => {
    await page.viewport(1280, 800);
    const { app, engine } = await showRig();
    const host = document.createElement('div');
    host.style.width = '1000px';
    document.body.append(host);
    await render(StatusBar, { props: { app }, target: host });
    expect(drawnShare()).toBe(0);

    app.onSpace();
    for (const [position, share] of [
      [0, 0],
      [2.5, 0.25],
      [7.5, 0.75],
      [10, 1],
    ]) {
      engine.voice!.position = position;
      engine.voice!.duration = 10;
      app.playbackStatus = engine.getStatus();
      expect(drawnShare()).toBeCloseTo(share, 3);
    }

    engine.voice!.position = 6;
    app.playbackStatus = engine.getStatus();
    app.onEscape();
    expect(app.playbackStatus.paused).toBe(true);
    expect(drawnShare()).toBeCloseTo(0.6, 3);
    app.onEscape();
    expect(drawnShare()).toBe(0);
  });
});
