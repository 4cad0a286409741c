import { DEFAULT_PROJECT_COLOR } from '../model/project-colors';
import type { ProjectMeta } from './project-meta';
import type { ProjectMetaStore } from './project-meta-store';

/** The web demo's project name and colour: one value in memory, handed back as it is. */
export class MemoryProjectMetaStore implements ProjectMetaStore {
  private meta: ProjectMeta = { name: '', color: DEFAULT_PROJECT_COLOR };

  async load(): Promise<ProjectMeta> {
    return this.meta;
  }

  async save(meta: ProjectMeta): Promise<void> {
    this.meta = meta;
  }
}
