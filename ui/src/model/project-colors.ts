/** The colour of a project that has none: the palette's first entry. */
export const DEFAULT_PROJECT_COLOR = '#e8593a';

/** The sixteen project colours, in the colour picker's order. */
export const PROJECT_COLORS: readonly string[] = Object.freeze([
  DEFAULT_PROJECT_COLOR,
  '#c0392b',
  '#d35400',
  '#b8860b',
  '#6b8e23',
  '#2e7d32',
  '#00796b',
  '#0277bd',
  '#283593',
  '#512da8',
  '#7b1fa2',
  '#ad1457',
  '#5d4037',
  '#455a64',
  '#37474f',
  '#616161',
]);
