import type { Logger } from '../logging/logger';
import type { ProjectCodec } from '../model/project-codec';
import type { ProjectFileStore } from '../storage/project-file-store';
import type { ControllerState } from './controller-state.svelte';
import type { DialogService } from './dialog-service.svelte';
import type { ProjectAutosave } from './project-autosave.svelte';
import type { DesktopProjectStore } from './services';

/** What every project flow is given: the shared state, the project file services and the autosave it hands the project to. */
export interface ProjectFlowDeps {
  state: ControllerState;
  logger: Logger;
  dialogs: DialogService;
  projectFileStore: ProjectFileStore;
  projects: ProjectCodec;
  /** Absent in the browser kinds, which have no project file. */
  desktop: DesktopProjectStore | undefined;
  autosave: ProjectAutosave;
}
