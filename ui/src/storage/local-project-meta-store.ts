import { DEFAULT_PROJECT_COLOR } from '../model/project-colors';
import type { ProjectMeta } from './project-meta';
import type { ProjectMetaStore } from './project-meta-store';

const KEY = 'orvaneDesk.projectMeta.v1';

/** The project's name and colour in local storage, for the development browser kind. Never fails a flow. */
export class LocalProjectMetaStore implements ProjectMetaStore {
  constructor(private readonly storage?: Storage) {}

  async load(): Promise<ProjectMeta> {
    let stored: { name?: unknown; color?: unknown } | null = null;
    try {
      const text = (this.storage ?? localStorage).getItem(KEY);
      stored = text ? JSON.parse(text) : null;
    } catch {
      // Unreadable counts as absent: the defaults below.
    }
    return {
      name: typeof stored?.name === 'string' ? stored.name : '',
      color: typeof stored?.color === 'string' && stored.color !== '' ? stored.color : DEFAULT_PROJECT_COLOR,
    };
  }

  async save({ name, color }: ProjectMeta): Promise<void> {
    try {
      (this.storage ?? localStorage).setItem(KEY, JSON.stringify({ name, color }));
    } catch (error) {
      console.error('Falha ao salvar nome/cor do projeto:', error);
    }
  }
}
