/** Free space kept between a popover and the window's edges. */
export const POPOVER_MARGIN = 8;
/** Distance between a popover and its anchor. */
export const POPOVER_GAP = 6;

export interface AnchorRect {
  readonly left: number;
  readonly top: number;
  readonly bottom: number;
}

export interface Size {
  readonly width: number;
  readonly height: number;
}

/**
 * Window coordinates of a popover box hung below its anchor, moved left when it would
 * cross the right margin and above the anchor when it would cross the bottom one.
 */
export function placePopover(anchor: AnchorRect, box: Size, window: Size): { top: number; left: number } {
  let left = anchor.left;
  const overlap = left + box.width - (window.width - POPOVER_MARGIN);
  if (overlap > 0) left = Math.max(POPOVER_MARGIN, left - overlap);

  let top = anchor.bottom + POPOVER_GAP;
  if (top + box.height > window.height - POPOVER_MARGIN) {
    top = Math.max(POPOVER_MARGIN, anchor.top - POPOVER_GAP - box.height);
  }
  return { top, left };
}
