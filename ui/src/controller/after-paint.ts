/** Runs `task` once the screen's next paint is done: two frames, since its own first-paint work runs after the first. */
export function afterPaint(task: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(task, 0)));
  else setTimeout(task, 0);
}
