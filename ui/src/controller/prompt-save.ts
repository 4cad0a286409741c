import type { ProjectCodec } from '../model/project-codec';
import type { DesktopProjectStore } from './services';

/** The save dialog with the project's default file name; null when cancelled or when the dialog failed. */
export async function promptSave(
  store: DesktopProjectStore,
  projects: ProjectCodec,
  name: string,
  extension: 'ovp' | 'ove',
): Promise<string | null> {
  try {
    return await store.promptSaveLocation(projects.projectDownloadFileName(name, extension), extension);
  } catch {
    // The store has logged the dialog's failure; the flow ends there, and start-up goes on.
    return null;
  }
}
