import { traceMark } from '../../shell/bridge';

let marked = false;

/**
 * Marks the first start screen painted with its recent list, once per page: a page mark
 * for the tools, and the shell's start-up benchmark hears of it, and of the moment before,
 * when the screen is built but not yet painted.
 */
export function markStartScreenPainted(): void {
  if (marked) return;
  marked = true;
  traceMark('start-screen-built');
  requestAnimationFrame(() =>
    setTimeout(() => {
      performance.mark('orvane-start-screen');
      traceMark('start-screen');
    }, 0),
  );
}
