import { clamp } from '../model/clamp';

/** Which handle a change came from. */
export type TrimSource = 'start' | 'end';

export interface TrimChange {
  start: number;
  end: number;
  source: TrimSource;
}

export interface TrimSliderOptions {
  /** Seconds; 0 or absent counts as 0. */
  duration?: number | null;
  start: number;
  /** Null means the whole length. */
  end: number | null;
  peaks: readonly number[] | null;
  onChange: (change: TrimChange) => void;
}

export interface TrimSlider {
  el: HTMLElement;
  setPeaks(peaks: readonly number[] | null): void;
  setRange(start: number, end: number | null): void;
}

/** The handles never come closer than this, in seconds. */
const MIN_GAP_SEC = 0.1;
const ACCENT_FALLBACK = '#29b6d8';
const EMPTY_LINE_COLOR = 'rgba(154,160,171,.25)';

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.className = className;
  return el;
}

interface PendingDraw {
  measure(): void;
  paint(): void;
}

// The waveforms due in the next frame. Each reads its canvas size and a resize lays the page
// out again, so all are measured before any is painted: a list of hundreds of rows whose
// peaks arrive together is laid out once a frame, not once a row.
const pendingDraws = new Set<PendingDraw>();

function drawNextFrame(drawing: PendingDraw): void {
  if (pendingDraws.size === 0) requestAnimationFrame(drawPending);
  pendingDraws.add(drawing);
}

function drawPending(): void {
  const due = [...pendingDraws];
  pendingDraws.clear();
  for (const drawing of due) drawing.measure();
  for (const drawing of due) drawing.paint();
}

// Waveforms off screen wait until they come into view: of a list of hundreds of rows only the
// few on screen are drawn.
let onScreen: IntersectionObserver | null = null;
const onScreenChanges = new WeakMap<Element, (visible: boolean) => void>();

function watchOnScreen(canvas: HTMLCanvasElement, changed: (visible: boolean) => void): void {
  if (typeof IntersectionObserver !== 'function') return changed(true);
  onScreen ??= new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.target.isConnected) onScreen?.unobserve(entry.target);
      onScreenChanges.get(entry.target)?.(entry.isIntersecting);
    }
  });
  onScreenChanges.set(canvas, changed);
  onScreen.observe(canvas);
}

/**
 * The waveform with two draggable trim handles, built from plain elements: it lives inside
 * a cue row that re-renders often, and owning its own nodes keeps a drag smooth.
 */
export function createTrimSlider(options: TrimSliderOptions): TrimSlider {
  const total = options.duration && options.duration > 0 ? options.duration : 0;
  let start = options.start;
  let end = options.end ?? total;
  let peaks = options.peaks;

  const root = element('div', 'trim-slider');
  const canvas = element('canvas', 'trim-waveform');
  const track = element('div', 'trim-track');
  const range = element('div', 'trim-range');
  const startHandle = element('div', 'trim-handle trim-handle-start');
  startHandle.title = 'Arraste para ajustar o início';
  const endHandle = element('div', 'trim-handle trim-handle-end');
  endHandle.title = 'Arraste para ajustar o fim';
  track.append(range, startHandle, endHandle);
  root.append(canvas, track);

  const pct = (x: number): number => (total > 0 ? (x / total) * 100 : 0);

  function layout(): void {
    range.style.left = `${pct(start)}%`;
    range.style.width = `${Math.max(0, pct(end) - pct(start))}%`;
    startHandle.style.left = `${pct(start)}%`;
    endHandle.style.left = `${pct(end)}%`;
  }

  // Read in the measuring half of a frame's batch, used in its painting half.
  let width = 0;
  let height = 0;
  let accent = '';
  const drawing: PendingDraw = {
    measure() {
      width = canvas.clientWidth;
      height = canvas.clientHeight;
      if (width > 0 && peaks && peaks.length > 0) accent = getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();
    },
    paint() {
      draw();
      if (width > 0) due = false;
    },
  };
  let visible = false;
  let due = true;
  function requestDraw(): void {
    due = true;
    if (visible) drawNextFrame(drawing);
  }

  function draw(): void {
    if (width === 0) return;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const w = canvas.width;
    const h = canvas.height;
    if (!peaks || peaks.length === 0) {
      ctx.fillStyle = EMPTY_LINE_COLOR;
      ctx.fillRect(0, h / 2 - 1, w, 2);
      return;
    }
    ctx.fillStyle = accent || ACCENT_FALLBACK;
    ctx.globalAlpha = 0.6;
    const step = w / peaks.length;
    const barWidth = Math.max(1, step - 1);
    for (let i = 0; i < peaks.length; i++) {
      const barHeight = Math.max(2, peaks[i] * h);
      ctx.fillRect(i * step, (h - barHeight) / 2, barWidth, barHeight);
    }
    ctx.globalAlpha = 1;
  }

  function beginDrag(handle: HTMLElement, source: TrimSource, down: PointerEvent): void {
    // The row's click would start the cue.
    down.stopPropagation();
    down.preventDefault();
    // The cancelled press would leave the focus where it was, as in the search field, and the
    // next Space would type there instead of starting a cue: the focus goes, as on any click.
    const focused = handle.ownerDocument.activeElement;
    if (focused instanceof HTMLElement && focused !== handle.ownerDocument.body) focused.blur();
    try {
      handle.setPointerCapture(down.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the window listeners still follow it.
    }
    // Measured once per drag, not per move: reading the box right after the last move's writes
    // would lay out the whole cue list again on every move. A scroll or resize measures anew.
    let box: DOMRect | null = null;
    const remeasure = (): void => {
      box = null;
    };
    // Another finger or a mouse on a touch screen moves and lifts on its own: not this handle.
    const pointer = down.pointerId;
    const move = (event: PointerEvent): void => {
      if (event.pointerId !== pointer) return;
      box ??= track.getBoundingClientRect();
      if (box.width === 0) return;
      const x = clamp((event.clientX - box.left) / box.width, 0, 1) * total;
      // Under the gap from the end (a very short track, a tiny end typed in) the start stays at 0.
      if (source === 'start') start = clamp(x, 0, Math.max(0, end - MIN_GAP_SEC));
      else end = clamp(x, start + MIN_GAP_SEC, total);
      layout();
      options.onChange({ start, end, source });
    };
    const up = (event: PointerEvent): void => {
      if (event.pointerId !== pointer) return;
      if (handle.hasPointerCapture(event.pointerId)) handle.releasePointerCapture(event.pointerId);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
      window.removeEventListener('scroll', remeasure, true);
      window.removeEventListener('resize', remeasure);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    window.addEventListener('scroll', remeasure, true);
    window.addEventListener('resize', remeasure);
  }

  startHandle.addEventListener('pointerdown', (event) => beginDrag(startHandle, 'start', event));
  endHandle.addEventListener('pointerdown', (event) => beginDrag(endHandle, 'end', event));
  // A click that follows a handle's press must not reach the row either.
  for (const handle of [startHandle, endHandle]) handle.addEventListener('click', (event) => event.stopPropagation());

  layout();
  watchOnScreen(canvas, (now) => {
    visible = now;
    if (visible && due) drawNextFrame(drawing);
  });

  return {
    el: root,
    setPeaks(next) {
      peaks = next;
      requestDraw();
    },
    setRange(nextStart, nextEnd) {
      start = nextStart;
      end = nextEnd ?? total;
      layout();
    },
  };
}
