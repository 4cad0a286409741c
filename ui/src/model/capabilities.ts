/** The feature flags of one run-time kind. */
export interface Capabilities {
  importAudio: boolean;
  openExternalProject: boolean;
  createProject: boolean;
  saveOrExportProject: boolean;
  /** Keep edits: the desktop autosave, or the browser-side stores. */
  persistProject: boolean;
  /** Carried for completeness; nothing reads it. */
  updates: boolean;
}
