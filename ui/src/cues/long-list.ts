/**
 * A cue list (or a library) of more entries than this is long: its rows off screen are neither
 * laid out nor painted, and are made whole (buttons, fields, trim slider) only once they come
 * near the screen. A shorter list keeps every row whole: a row off screen is skipped until the frame
 * after it comes into view or is added, and a click sent before that frame (as automation
 * sends them) would miss it.
 */
export const LONG_LIST_ABOVE = 40;

/** The rows of a long list made whole with it, more than a tall screen shows: a big show opens on whole rows. */
export const WHOLE_FROM_START = 20;

const scrollBoxes = new WeakMap<Element, { width: number; box: Element | null }>();

/**
 * The box that scrolls `list`'s rows: its nearest ancestor that scrolls, or null for the page.
 * On a narrow screen the panels do not scroll and the layout around them does; watched against
 * a panel there, every row of a big show counted as near and was made whole at the open.
 */
function scrollBoxOf(list: Element): Element | null {
  // Looked for again once the window's width changed: the layout may have changed with it.
  const known = scrollBoxes.get(list);
  if (known && known.width === window.innerWidth) return known.box;
  let found: Element | null = null;
  for (let at = list.parentElement; at && at !== document.documentElement; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') {
      found = at;
      break;
    }
  }
  scrollBoxes.set(list, { width: window.innerWidth, box: found });
  return found;
}

// Keyed weakly: a list's scroll box that leaves the page takes its observer with it.
const observers = new WeakMap<Element, IntersectionObserver>();
const waiting = new WeakMap<Element, () => void>();

/**
 * Calls `near` once `element`, a row of a list, comes within a screenful of the visible part
 * of the box that scrolls it; answers the function that stops waiting.
 */
export function whenNearView(element: Element, near: () => void): () => void {
  if (typeof IntersectionObserver !== 'function') {
    near();
    return () => {};
  }
  const scroller = element.parentElement && scrollBoxOf(element.parentElement);
  const root = scroller ?? document.documentElement;
  let observer = observers.get(root);
  if (!observer) {
    const made: IntersectionObserver = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          made.unobserve(entry.target);
          const call = waiting.get(entry.target);
          waiting.delete(entry.target);
          call?.();
        }
      },
      { root: scroller, rootMargin: '100% 0px' },
    );
    observer = made;
    observers.set(root, observer);
  }
  waiting.set(element, near);
  observer.observe(element);
  const watching = observer;
  return () => {
    watching.unobserve(element);
    waiting.delete(element);
  };
}
