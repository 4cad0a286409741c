/** Raises the value to `min`, then lowers it to `max`: with min above max, max wins. */
export function clamp(value: number, min: number, max: number): number {
  return Math.min(Math.max(value, min), max);
}
