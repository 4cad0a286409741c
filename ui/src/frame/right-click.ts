import type { AppController } from '../controller/app-controller.svelte';

export type RightClickApp = Pick<
  AppController,
  'desktopMode' | 'showRecentProjects' | 'mainMenuOpen' | 'settingsOpen' | 'helpOpen' | 'hoverHint'
>;

/** Closes every popover and clears the hover hint, then opens the main menu if it was closed. */
export function toggleMainMenu(app: RightClickApp): void {
  const wasClosed = !app.mainMenuOpen;
  app.mainMenuOpen = false;
  app.settingsOpen = false;
  app.helpOpen = false;
  app.hoverHint = null;
  if (wasClosed) app.mainMenuOpen = true;
}

/**
 * On the desktop the web view's own context menu never shows; on the work screen the
 * right button toggles the main menu instead. The web demo keeps the browser's menu.
 */
export function installRightClickRule(app: RightClickApp, target: Window = window): () => void {
  const onContextMenu = (event: MouseEvent): void => {
    if (!app.desktopMode) return;
    event.preventDefault();
    if (app.showRecentProjects) return;
    toggleMainMenu(app);
  };
  target.addEventListener('contextmenu', onContextMenu);
  return () => target.removeEventListener('contextmenu', onContextMenu);
}
