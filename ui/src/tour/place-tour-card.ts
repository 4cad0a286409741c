/** A box in window coordinates. */
export interface TargetBox {
  top: number;
  bottom: number;
  left: number;
  right: number;
  width: number;
  height: number;
}

export interface CardPosition {
  top: number;
  left: number;
}

/** The spotlight's ring beyond the target's box. */
export const SPOTLIGHT_PAD = 6;
/** From the target's box to the card: the ring plus 12. */
const CARD_GAP = 18;
const EDGE = 16;

/** Unlike the usual clamp, the lower bound wins when the bounds cross: the card keeps its top and left edges in view. */
function clampLow(value: number, lo: number, hi: number): number {
  if (value < lo || hi < lo) return lo;
  if (value > hi) return hi;
  return value;
}

/** Below the target, else above, else right, left, and finally centred at the bottom. */
export function placeTourCard(
  box: TargetBox,
  card: { width: number; height: number },
  window: { width: number; height: number },
): CardPosition {
  const { width: W, height: H } = window;
  const { width: w, height: h } = card;
  const left = clampLow(box.left, EDGE, W - w - EDGE);
  if (box.bottom + CARD_GAP + h <= H - EDGE) return { top: box.bottom + CARD_GAP, left };
  if (box.top - CARD_GAP - h >= EDGE) return { top: box.top - CARD_GAP - h, left };
  const top = clampLow(box.top, EDGE, H - h - EDGE);
  if (box.right + CARD_GAP + w <= W - EDGE) return { top, left: box.right + CARD_GAP };
  if (box.left - CARD_GAP - w >= EDGE) return { top, left: box.left - CARD_GAP - w };
  return { top: H - h - EDGE, left: clampLow((W - w) / 2, EDGE, W - w - EDGE) };
}

/**
 * The spotlight's box: the target's box with the ring around it, kept inside the window so
 * that a target along an edge (the status bar, the menu button) still shows its whole ring.
 */
export function placeSpotlight(box: TargetBox, window: { width: number; height: number }): CardPosition & { width: number; height: number } {
  const RING = 2;
  const top = Math.max(RING, box.top - SPOTLIGHT_PAD);
  const left = Math.max(RING, box.left - SPOTLIGHT_PAD);
  const bottom = Math.min(window.height - RING, box.bottom + SPOTLIGHT_PAD);
  const right = Math.min(window.width - RING, box.right + SPOTLIGHT_PAD);
  return { top, left, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

/** Whether the bottom sheet goes along the top edge instead: it would cover the target, and there it does not. */
export function sheetAtTop(box: TargetBox, sheetHeight: number, windowHeight: number): boolean {
  const covers = (top: number) => box.bottom + SPOTLIGHT_PAD > top && box.top - SPOTLIGHT_PAD < top + sheetHeight;
  return covers(windowHeight - EDGE - sheetHeight) && !covers(EDGE);
}
