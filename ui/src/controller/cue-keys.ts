/** The twenty direct cue keys in cue order, as lower-case key values: position i fires cue i. */
export const CUE_KEYS: readonly string[] = Object.freeze([
  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
  'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p',
]);
