/** The declick fade a run starts with, and the one an empty or zero fade setting falls back to. */
export const DEFAULT_FADE_MS = 60;
