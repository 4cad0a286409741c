import type { Cue } from '../model/cue';
import type { TimelineStore } from './timeline-store';

const KEY = 'orvaneDesk.timeline.v1';

/** The cue list in local storage, for the development browser kind. Never fails a flow. */
export class LocalTimelineStore implements TimelineStore {
  // Looked up on use: touching local storage can itself throw where storage is blocked.
  constructor(private readonly storage?: Storage) {}

  async save(cues: Cue[]): Promise<void> {
    try {
      (this.storage ?? localStorage).setItem(KEY, JSON.stringify(cues));
    } catch (error) {
      console.error('Falha ao salvar o projeto:', error);
    }
  }

  async load(): Promise<Cue[]> {
    try {
      const text = (this.storage ?? localStorage).getItem(KEY);
      if (!text) return [];
      const value: unknown = JSON.parse(text);
      return Array.isArray(value) ? (value as Cue[]) : [];
    } catch (error) {
      console.error('Falha ao carregar o projeto salvo:', error);
      return [];
    }
  }
}
