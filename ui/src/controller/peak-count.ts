/** Waveform peaks per library item: one per column the trim slider draws. */
export const PEAK_COUNT = 240;
