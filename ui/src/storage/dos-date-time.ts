/**
 * Packs a moment's local time into the MS-DOS time and date fields of a ZIP header.
 * Seconds are kept in steps of two; only the low seven bits of the year count.
 */
export function packDosDateTime(moment: Date): { time: number; date: number } {
  const time = (moment.getHours() << 11) | (moment.getMinutes() << 5) | (moment.getSeconds() >> 1);
  const date = (((moment.getFullYear() - 1980) & 0x7f) << 9) | ((moment.getMonth() + 1) << 5) | moment.getDate();
  return { time, date };
}
