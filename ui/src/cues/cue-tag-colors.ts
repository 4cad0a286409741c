/** The category colours a cue can be tagged with; the last one stands for no tag. */
export const CUE_TAG_COLORS: readonly string[] = Object.freeze([
  '#4e8fd1',
  '#8fbf3f',
  '#6a6fd8',
  '#9c6b9e',
  '#2fa6a0',
  '#7a8f52',
  '#c9a876',
  '#8c93a6',
]);

/** The colour that clears a tag, shown as selected on an untagged cue. */
export const NO_TAG_COLOR = CUE_TAG_COLORS[CUE_TAG_COLORS.length - 1];
