/**
 * Minutes and two-digit seconds, fractions dropped ("0:59" for 59.9), with no hour field
 * ("60:00" for an hour); "--:--" when there is no time to show.
 */
export function formatTime(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds) || seconds < 0) return '--:--';
  const minutes = Math.floor(seconds / 60);
  const rest = Math.floor(seconds % 60);
  return `${minutes}:${String(rest).padStart(2, '0')}`;
}
