/**
 * An audio element with no media behind it, for the preview and the duration probe: it keeps
 * the element's state rules (a volume outside 0..1 throws, `play` and `pause` fire their
 * events) and lets the test say when metadata arrives or the track ends.
 */
export class FakeAudioElement extends EventTarget {
  paused = true;
  currentTime = 0;
  duration = Number.NaN;
  src = '';
  preload = '';
  /** When set, `play` fails with this error. */
  playFailure: unknown = null;
  readonly volumes: number[] = [];
  #volume = 1;

  get volume(): number {
    return this.#volume;
  }

  set volume(value: number) {
    if (!(value >= 0 && value <= 1)) throw new DOMException(`volume ${value} outside [0, 1]`, 'IndexSizeError');
    this.#volume = value;
    this.volumes.push(value);
  }

  play(): Promise<void> {
    if (this.playFailure) return Promise.reject(this.playFailure);
    if (this.paused) {
      this.paused = false;
      this.dispatchEvent(new Event('play'));
    }
    return Promise.resolve();
  }

  pause(): void {
    if (this.paused) return;
    this.paused = true;
    this.dispatchEvent(new Event('pause'));
  }

  removeAttribute(name: string): void {
    if (name === 'src') this.src = '';
  }

  load(): void {}

  /** The media's metadata arrives: the length is known. */
  loadMetadata(duration: number): void {
    this.duration = duration;
    this.dispatchEvent(new Event('loadedmetadata'));
  }

  /** The track plays to its end. */
  end(): void {
    this.currentTime = this.duration;
    this.paused = true;
    this.dispatchEvent(new Event('pause'));
    this.dispatchEvent(new Event('ended'));
  }
}
