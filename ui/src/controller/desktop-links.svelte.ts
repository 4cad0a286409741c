import type { Logger } from '../logging/logger';
import { errorText } from './error-text';
import type { AudioCacheInfo, DesktopProjectStore } from './services';

/** The settings' view of the audio cache folder, and the links the desktop opens outside the program. */
export class DesktopLinks {
  audioCacheInfo = $state.raw<AudioCacheInfo | null>(null);

  readonly #desktop: DesktopProjectStore | undefined;
  readonly #logger: Logger;

  constructor(desktop: DesktopProjectStore | undefined, logger: Logger) {
    this.#desktop = desktop;
    this.#logger = logger;
  }

  async loadAudioCacheInfo(): Promise<void> {
    const store = this.#desktop;
    if (!store) return;
    try {
      this.audioCacheInfo = await store.getAudioCacheInfo();
    } catch (error) {
      // The folder itself could not be found; the panel keeps what it showed.
      this.#logger.error('Falha ao localizar a pasta do cache de áudio', { error: errorText(error) });
    }
  }

  async openAudioCacheFolder(): Promise<void> {
    await this.#desktop?.openAudioCacheFolder();
  }

  /** In the browser kinds the help panel uses ordinary links instead. */
  async openExternalUrl(url: string): Promise<void> {
    await this.#desktop?.openExternalUrl(url);
  }
}
