import { invoke } from './bridge';

export interface WindowSize {
  width: number;
  height: number;
}

export interface WindowPosition {
  x: number;
  y: number;
}

const query = <T>(name: string, label: string) => invoke<T>(`window:${name}`, { label });

/**
 * Questions about a window (by default "main"). The page may ask them all, but the only
 * change it may make to a window is to toggle its maximisation.
 */
export const shellWindow = Object.freeze({
  labels: () => invoke<string[]>('window:get_all_windows'),
  title: (label = 'main') => query<string>('title', label),
  innerSize: (label = 'main') => query<WindowSize>('inner_size', label),
  outerSize: (label = 'main') => query<WindowSize>('outer_size', label),
  innerPosition: (label = 'main') => query<WindowPosition>('inner_position', label),
  outerPosition: (label = 'main') => query<WindowPosition>('outer_position', label),
  scaleFactor: (label = 'main') => query<number>('scale_factor', label),
  theme: (label = 'main') => query<'light' | 'dark'>('theme', label),
  isMaximized: (label = 'main') => query<boolean>('is_maximized', label),
  isMinimized: (label = 'main') => query<boolean>('is_minimized', label),
  isFullscreen: (label = 'main') => query<boolean>('is_fullscreen', label),
  isFocused: (label = 'main') => query<boolean>('is_focused', label),
  isVisible: (label = 'main') => query<boolean>('is_visible', label),
  isResizable: (label = 'main') => query<boolean>('is_resizable', label),
  isDecorated: (label = 'main') => query<boolean>('is_decorated', label),
  async toggleMaximize(label = 'main'): Promise<void> {
    await query('internal_toggle_maximize', label);
  },
});
