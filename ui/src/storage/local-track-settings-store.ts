import type { TrackSettings } from '../model/cue';
import type { TrackSettingsStore } from './track-settings-store';

const KEY = 'orvaneDesk.trackSettings.v2';

/** The track settings in local storage, for the development browser kind. Never fails a flow. */
export class LocalTrackSettingsStore implements TrackSettingsStore {
  constructor(private readonly storage?: Storage) {}

  async save(settings: TrackSettings): Promise<void> {
    try {
      (this.storage ?? localStorage).setItem(KEY, JSON.stringify(settings));
    } catch (error) {
      console.error('Falha ao salvar os ajustes de faixa:', error);
    }
  }

  async load(): Promise<TrackSettings> {
    try {
      const text = (this.storage ?? localStorage).getItem(KEY);
      if (!text) return {};
      const value: unknown = JSON.parse(text);
      return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as TrackSettings) : {};
    } catch (error) {
      console.error('Falha ao carregar os ajustes de faixa:', error);
      return {};
    }
  }
}
