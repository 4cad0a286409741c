import { traceMark } from './bridge';

const marked = new Set<string>();

/**
 * Marks the first time a screen is painted, once per page: a page mark ("orvane-" and the
 * name) for the tools, and the shell's start-up benchmark hears of it, and of the moment
 * before, when the screen is built but not yet painted (the name and "-built").
 */
export function markScreenPainted(name: string): void {
  if (marked.has(name)) return;
  marked.add(name);
  traceMark(`${name}-built`);
  requestAnimationFrame(() =>
    setTimeout(() => {
      performance.mark(`orvane-${name}`);
      traceMark(name);
    }, 0),
  );
}

/** The marks the composition root hands the screens: the shell's benchmark hears of each. */
export const startUpMarks = { reached: traceMark, screenPainted: markScreenPainted };
