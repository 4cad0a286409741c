import type { LibraryItem } from './library-item';

const PROBE_SLOTS = 4;
const PROBE_LIMIT_MS = 10_000;

/**
 * The metadata of a plain audio element knows a track's length long before its decode ends.
 * A few probes at a time, in registration order: a show of hundreds of tracks opened at once
 * would otherwise start hundreds of media pipelines, which the page runs out of.
 */
export class DurationProbes {
  #running = 0;
  readonly #waiting: LibraryItem[] = [];
  readonly #createAudioElement: () => HTMLAudioElement;

  constructor(createAudioElement: () => HTMLAudioElement) {
    this.#createAudioElement = createAudioElement;
  }

  probe(item: LibraryItem): void {
    this.#waiting.push(item);
    this.#start();
  }

  #start(): void {
    while (this.#running < PROBE_SLOTS && this.#waiting.length > 0) {
      const item = this.#waiting.shift()!;
      let probe: HTMLAudioElement;
      try {
        probe = this.#createAudioElement();
      } catch {
        continue;
      }
      this.#running += 1;
      let released = false;
      const release = (): void => {
        if (released) return;
        released = true;
        clearTimeout(limit);
        // Each element holds a media pipeline of its own; a library of a hundred tracks must not keep a hundred.
        probe.removeAttribute('src');
        probe.load();
        this.#running -= 1;
        this.#start();
      };
      // A probe whose media never answers gives its slot back; the decode still brings the length.
      const limit = setTimeout(release, PROBE_LIMIT_MS);
      probe.addEventListener('loadedmetadata', () => {
        const duration = probe.duration;
        if (Number.isFinite(duration) && duration > 0) item.duration = duration;
        release();
      });
      probe.addEventListener('error', release);
      probe.preload = 'metadata';
      probe.src = item.url;
    }
  }
}
