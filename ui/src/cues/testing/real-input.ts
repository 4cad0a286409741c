import { cdp } from 'vitest/browser';

/**
 * Trusted input through the browser's own input pipeline (DevTools protocol), at points
 * of this test frame: the runner shows the frame inside its page, maybe scaled.
 */
function toPage(x: number, y: number): { x: number; y: number } {
  const frame = window.frameElement?.getBoundingClientRect();
  if (!frame) return { x, y };
  const scale = frame.width / window.innerWidth;
  return { x: frame.left + x * scale, y: frame.top + y * scale };
}

export function centre(el: Element): { x: number; y: number } {
  const box = el.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
}

type MouseType = 'mousePressed' | 'mouseMoved' | 'mouseReleased';

/** One mouse event of the browser's own input, with the left button held or not. */
export async function mouse(type: MouseType, x: number, y: number, pressed: boolean): Promise<void> {
  const at = toPage(x, y);
  await cdp().send('Input.dispatchMouseEvent', {
    type,
    ...at,
    button: type === 'mouseMoved' && !pressed ? 'none' : 'left',
    buttons: pressed ? 1 : 0,
    clickCount: type === 'mouseMoved' ? 0 : 1,
  });
}

/** Presses the left button at the first point, moves through the rest and releases at the last. */
export async function mouseDrag(points: readonly { x: number; y: number }[]): Promise<void> {
  const [first] = points;
  await mouse('mouseMoved', first.x, first.y, false);
  await mouse('mousePressed', first.x, first.y, true);
  for (const point of points.slice(1)) await mouse('mouseMoved', point.x, point.y, true);
  const last = points[points.length - 1];
  await mouse('mouseReleased', last.x, last.y, false);
}

export async function mouseClick(x: number, y: number): Promise<void> {
  await mouseDrag([{ x, y }]);
}

/** One finger down at the first point, along the rest, lifted at the last. */
export async function touchDrag(points: readonly { x: number; y: number }[]): Promise<void> {
  const send = (type: 'touchStart' | 'touchMove' | 'touchEnd', point?: { x: number; y: number }) =>
    cdp().send('Input.dispatchTouchEvent', { type, touchPoints: point ? [toPage(point.x, point.y)] : [] });
  await send('touchStart', points[0]);
  for (const point of points.slice(1)) await send('touchMove', point);
  await send('touchEnd');
}

/** The fingers on the screen after a touch event, each by its id: one left out is lifted, and an end lifts them all. */
export async function touches(
  type: 'touchStart' | 'touchMove' | 'touchEnd',
  points: readonly { x: number; y: number; id: number }[],
): Promise<void> {
  await cdp().send('Input.dispatchTouchEvent', {
    type,
    touchPoints: points.map((point) => ({ ...toPage(point.x, point.y), id: point.id })),
  });
}

/** A touch screen: no hover, a coarse pointer. */
export async function emulateTouchScreen(on: boolean, maxTouchPoints = 1): Promise<void> {
  await cdp().send('Emulation.setTouchEmulationEnabled', { enabled: on, ...(on ? { maxTouchPoints } : {}) });
  await cdp().send('Emulation.setEmulatedMedia', {
    features: on
      ? [
          { name: 'hover', value: 'none' },
          { name: 'pointer', value: 'coarse' },
        ]
      : [],
  });
}
