/** A row's id and vertical middle from the list's top, as laid out when the drag started. */
export interface RowMiddle {
  id: string;
  middle: number;
}

/**
 * Every row's middle, measured once: the landing space a target opens must not move them.
 * From the list's top, so that a list scrolled during the drag keeps them.
 */
export function measureRows(list: Element): RowMiddle[] {
  const top = list.getBoundingClientRect().top;
  return [...list.querySelectorAll<HTMLElement>('.cue-item')].map((row) => {
    const box = row.getBoundingClientRect();
    return { id: row.dataset.cueId ?? '', middle: box.top - top + box.height / 2 };
  });
}

/** The row other than the dragged one whose middle is nearest; the earlier one on a tie. */
export function nearestRow(rows: readonly RowMiddle[], draggedId: string, y: number): string | null {
  let best: RowMiddle | null = null;
  for (const row of rows) {
    if (row.id === draggedId) continue;
    if (!best || Math.abs(row.middle - y) < Math.abs(best.middle - y)) best = row;
  }
  return best?.id ?? null;
}
