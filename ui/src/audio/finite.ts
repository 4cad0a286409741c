/** A number that is one, else `fallback`: what the engine reads of records it did not write. */
export function finite(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}
