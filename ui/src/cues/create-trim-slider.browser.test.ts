import '../kit/style.css';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { page } from 'vitest/browser';
import { createTrimSlider, type TrimChange, type TrimSliderOptions } from './create-trim-slider';
import { centre, emulateTouchScreen, mouse, mouseClick, mouseDrag, touchDrag, touches } from './testing/real-input';

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** A slider 500 px wide in the page, with every change it reports. */
async function slider(options: Partial<TrimSliderOptions> = {}) {
  await page.viewport(800, 600);
  const changes: TrimChange[] = [];
  const host = document.createElement('div');
  host.style.cssText = 'width: 500px; margin: 40px;';
  document.body.append(host);
  const made = createTrimSlider({ duration: 10, start: 2, end: 8, peaks: null, onChange: (change) => changes.push(change), ...options });
  host.append(made.el);
  await frame();
  const track = made.el.querySelector<HTMLElement>('.trim-track')!;
  const handle = (which: 'start' | 'end') => made.el.querySelector<HTMLElement>(`.trim-handle-${which}`)!;
  /** The page position of a time on the track. */
  const at = (seconds: number) => {
    const box = track.getBoundingClientRect();
    return { x: box.left + (box.width * seconds) / 10, y: box.top + box.height / 2 };
  };
  return { made, changes, track, handle, at, host };
}

afterEach(async () => {
  document.body.replaceChildren();
  await emulateTouchScreen(false);
});

describe('the trim slider under a real pointer', () => {
  it('stops a handle dragged past the other 0.1 s short of it', async () => {
    const { changes, handle, at } = await slider();
    await mouseDrag([centre(handle('start')), at(6), at(9.5)]);
    expect(changes.at(-1)).toEqual({ start: 7.9, end: 8, source: 'start' });
    expect(changes.every((change) => change.source === 'start')).toBe(true);
    await mouseDrag([centre(handle('end')), at(3)]);
    expect(changes.at(-1)?.source).toBe('end');
    expect(changes.at(-1)?.end).toBeCloseTo(7.9 + 0.1, 9);
  });

  it('gives 0 and the length beyond the track, and lays out the range and handles', async () => {
    const { changes, handle, at, made } = await slider();
    await mouseDrag([centre(handle('start')), { x: at(0).x - 100, y: at(0).y + 30 }]);
    expect(changes.at(-1)).toEqual({ start: 0, end: 8, source: 'start' });
    await mouseDrag([centre(handle('end')), { x: at(10).x + 200, y: at(10).y - 50 }]);
    expect(changes.at(-1)).toEqual({ start: 0, end: 10, source: 'end' });
    const range = made.el.querySelector<HTMLElement>('.trim-range')!;
    expect([range.style.left, range.style.width, handle('end').style.left]).toEqual(['0%', '100%', '100%']);
  });

  it.each([
    ['a track shorter than the gap between the handles', { duration: 0.05, start: 0, end: null }],
    ['an end typed in under the gap', { duration: 10, start: 0, end: 0.05 }],
  ])('never takes the start below 0, on %s', async (_, options) => {
    const { changes, handle, track } = await slider(options);
    const box = track.getBoundingClientRect();
    const y = box.top + box.height / 2;
    // Taken by its left edge: the end handle may lie over the rest of it.
    const grip = { x: handle('start').getBoundingClientRect().left + 0.5, y };
    await mouseDrag([grip, { x: box.left + box.width / 2, y }, { x: box.right + 50, y }]);
    expect([changes.length > 0, ...new Set(changes.map((change) => change.source))]).toEqual([true, 'start']);
    for (const change of changes) expect(change.start).toBeGreaterThanOrEqual(0);
    expect(handle('start').style.left).not.toMatch(/^-/);
  });

  it('reports the length as the end of a cue that played to the end', async () => {
    const { changes, handle, at } = await slider({ end: null, start: 0 });
    expect(handle('end').style.left).toBe('100%');
    await mouseDrag([centre(handle('start')), at(4)]);
    expect(changes.at(-1)?.end).toBe(10);
    expect(changes.at(-1)?.start).toBeCloseTo(4, 1);
  });

  it('keeps a handle click from the element around it, and stops following once released', async () => {
    const { changes, handle, host, at } = await slider();
    let clicks = 0;
    host.addEventListener('click', () => (clicks += 1));
    const { x, y } = centre(handle('start'));
    await mouseClick(x, y);
    expect(clicks).toBe(0);
    const count = changes.length;
    await mouseDrag([at(1), at(5)]);
    expect(changes.length).toBe(count);
  });

  it('measures the track once per drag, not on every move, and anew after a scroll', async () => {
    const { changes, handle, at, track, host } = await slider();
    // The list around a row scrolls, as the cue list does.
    const scroller = document.createElement('div');
    scroller.style.cssText = 'width: 400px; overflow: auto;';
    host.before(scroller);
    scroller.append(host);
    await frame();
    let reads = 0;
    const read = track.getBoundingClientRect.bind(track);
    track.getBoundingClientRect = () => {
      reads += 1;
      return read();
    };
    const points = Array.from({ length: 20 }, (_, i) => at(2 + i * 0.1));
    reads = 0;
    await mouseDrag([centre(handle('start')), ...points]);
    expect(reads).toBe(1);
    expect(changes.at(-1)?.start).toBeCloseTo(3.9, 1);

    // The page scrolls under a held handle: the pointer still lands where it points.
    const down = centre(handle('start'));
    await mouse('mouseMoved', down.x, down.y, false);
    await mouse('mousePressed', down.x, down.y, true);
    await mouse('mouseMoved', at(5).x, at(5).y, true);
    scroller.scrollLeft = 60;
    await frame();
    const after = at(4);
    await mouse('mouseMoved', after.x, after.y, true);
    await mouse('mouseReleased', after.x, after.y, false);
    expect(scroller.scrollLeft).toBe(60);
    expect(changes.at(-1)?.start).toBeCloseTo(4, 1);
  });

  it('setRange moves the handles without a report', async () => {
    const { changes, made, handle } = await slider();
    made.setRange(1, null);
    expect([handle('start').style.left, handle('end').style.left, changes.length]).toEqual(['10%', '100%', 0]);
  });

  it('on a touch screen has 22 px handles that a finger drags', async () => {
    await emulateTouchScreen(true);
    const { changes, handle, at, track } = await slider();
    expect(matchMedia('(hover: none) and (pointer: coarse)').matches).toBe(true);
    expect(handle('start').getBoundingClientRect().width).toBe(22);
    expect(track.getBoundingClientRect().height).toBe(26);
    await touchDrag([centre(handle('end')), at(9), at(9.5)]);
    expect(changes.at(-1)?.source).toBe('end');
    expect(changes.at(-1)?.end).toBeCloseTo(9.5, 1);
  });

  it('follows only the pointer that took the handle: a second finger neither moves it nor ends its drag', async () => {
    await emulateTouchScreen(true, 2);
    const { changes, handle, at } = await slider();
    const other = (seconds: number) => ({ x: at(seconds).x, y: at(seconds).y + 120 });
    const { x, y } = centre(handle('end'));
    await touches('touchStart', [{ x, y, id: 0 }]);
    await touches('touchMove', [{ ...at(9), id: 0 }]);
    await touches('touchStart', [{ ...at(9), id: 0 }, { ...other(3), id: 1 }]);
    await touches('touchMove', [{ ...at(9), id: 0 }, { ...other(1), id: 1 }]);
    // The second finger lifts (left out of the list); the first goes on.
    await touches('touchMove', [{ ...at(9), id: 0 }]);
    await touches('touchMove', [{ ...at(9.5), id: 0 }]);
    await touches('touchEnd', []);
    // The second finger, 120 px below the track, went to 1 s: the handle would have followed it.
    expect(changes.every((change) => change.end >= 8.9)).toBe(true);
    expect(changes.at(-1)?.end).toBeCloseTo(9.5, 1);
  });
});

describe('the waveform', () => {
  /** Counts pixels whose colour is near the accent, left half and right half. */
  function accentPixels(canvas: HTMLCanvasElement): [number, number] {
    const ctx = canvas.getContext('2d')!;
    const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    const halves: [number, number] = [0, 0];
    for (let i = 0; i < data.length; i += 4) {
      const x = (i / 4) % canvas.width;
      if (data[i + 3] > 100 && data[i + 2] > data[i]) halves[x < canvas.width / 2 ? 0 : 1] += 1;
    }
    return halves;
  }

  it('draws nothing before layout, the faint line without peaks, and bars in the accent colour', async () => {
    const detached = createTrimSlider({ duration: 10, start: 0, end: null, peaks: [1, 1], onChange: () => {} });
    await frame();
    expect(detached.el.querySelector('canvas')!.width).toBe(300);

    const { made } = await slider();
    const canvas = made.el.querySelector('canvas')!;
    expect(canvas.getBoundingClientRect().height).toBe(40);
    // Drawn in the frame after the page reports it on screen.
    await vi.waitFor(() => expect(canvas.width).toBe(Math.round(500 * devicePixelRatio)));
    expect(accentPixels(canvas)).toEqual([0, 0]);

    // The bars come with the next frame, drawn with every other waveform due then.
    made.setPeaks([...Array(50).fill(0.9), ...Array(50).fill(0)]);
    expect(accentPixels(canvas)).toEqual([0, 0]);
    await frame();
    const [loud, silent] = accentPixels(canvas);
    expect(loud).toBeGreaterThan(canvas.width * canvas.height * 0.3);
    // Silence still draws its 2-pixel minimum bars.
    expect(silent).toBeLessThan(canvas.width * 3);
  });

  it('off screen waits, and is drawn with its peaks once scrolled into view', async () => {
    const { made, host } = await slider({ peaks: Array(100).fill(0.9) });
    host.style.marginTop = '3000px';
    const canvas = made.el.querySelector('canvas')!;
    await frame();
    await frame();
    expect(canvas.width).toBe(300);
    made.setPeaks(Array(100).fill(0.5));
    await frame();
    expect(canvas.width).toBe(300);

    host.scrollIntoView({ block: 'center', behavior: 'instant' });
    await vi.waitFor(() => expect(canvas.width).toBe(Math.round(500 * devicePixelRatio)));
    expect(accentPixels(canvas)[0]).toBeGreaterThan(0);
  });
});
