import type { ProjectMeta } from './project-meta';

/** Where a browser kind keeps the project's name and colour. */
export interface ProjectMetaStore {
  load(): Promise<ProjectMeta>;
  save(meta: ProjectMeta): Promise<void>;
}
