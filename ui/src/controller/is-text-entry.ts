const TEXT_INPUT_TYPES = new Set(['text', 'search', 'url', 'email', 'password', 'tel']);

/**
 * Whether the element takes typed text, so that Space must type a blank there. Number
 * fields, sliders, checkboxes, buttons and drop-down lists do not: Space runs the show.
 */
export function isTextEntry(element: Element | null | undefined): boolean {
  if (!element) return false;
  if (element.tagName === 'TEXTAREA') return true;
  // A text field that takes a number (a cue time) is a number field to the show's keys.
  if (element.getAttribute('inputmode') === 'decimal') return false;
  // `type` reads back lower-cased, and "text" for a missing or unknown type attribute.
  return element.tagName === 'INPUT' && TEXT_INPUT_TYPES.has((element as HTMLInputElement).type);
}
