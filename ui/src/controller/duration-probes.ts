import type { LibraryItem } from './library-item';

const PROBE_SLOTS = 4;
const PROBE_LIMIT_MS = 10_000;

/**
 * The metadata of a plain audio element knows a long track's length long before its decode
 * ends. A few probes at a time, in the order they were asked for: a show of hundreds of long
 * tracks opened at once would otherwise start hundreds of media pipelines, which the page runs
 * out of. A track whose decode ended while its probe waited needs none.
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
      if (item.status !== 'decoding') continue;
      let probe: HTMLAudioElement;
      try {
        probe = this.#createAudioElement();
      } catch {
        continue;
      }
      this.#running += 1;
      let slotHeld = true;
      const giveSlotBack = (): void => {
        if (!slotHeld) return;
        slotHeld = false;
        clearTimeout(limit);
        this.#running -= 1;
        this.#start();
      };
      let answered = false;
      const letMediaGo = (): void => {
        if (answered) return;
        answered = true;
        giveSlotBack();
        // Each element holds a media pipeline of its own; a library of a hundred tracks must not keep a hundred.
        probe.removeAttribute('src');
        probe.load();
      };
      // A probe whose media has not answered gives its slot back; the decode still brings the
      // length. Its media is let go only once it answers: the web view's media pipeline can
      // lock the page for good when it is torn down while still setting itself up.
      const limit = setTimeout(giveSlotBack, PROBE_LIMIT_MS);
      probe.addEventListener('loadedmetadata', () => {
        const duration = probe.duration;
        if (Number.isFinite(duration) && duration > 0) item.duration = duration;
        letMediaGo();
      });
      probe.addEventListener('error', letMediaGo);
      probe.preload = 'metadata';
      probe.src = item.url;
    }
  }
}
