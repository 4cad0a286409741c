import type { WallClock } from '../audio-platform';

interface Timer {
  id: number;
  at: number;
  every: number | null;
  callback: () => void;
}

/** A wall clock that moves only when the test says so, firing due timers in time order. */
export class ManualClock implements WallClock {
  private timers: Timer[] = [];
  private nextId = 1;

  constructor(private current = 1_700_000_000_000) {}

  now(): number {
    return this.current;
  }

  setTimeout(callback: () => void, ms: number): unknown {
    return this.add(callback, ms, null);
  }

  setInterval(callback: () => void, ms: number): unknown {
    return this.add(callback, ms, ms);
  }

  clearTimeout(handle: unknown): void {
    this.timers = this.timers.filter((t) => t.id !== handle);
  }

  clearInterval(handle: unknown): void {
    this.clearTimeout(handle);
  }

  pending(): number {
    return this.timers.length;
  }

  /**
   * Moves the clock on by `ms`, firing every timer that falls due on the way; `onStep`
   * runs before and after each firing with the clock at that timer's time.
   */
  advance(ms: number, onStep: (now: number) => void = () => {}): void {
    const until = this.current + ms;
    for (;;) {
      const due = this.timers.filter((t) => t.at <= until).sort((a, b) => a.at - b.at || a.id - b.id)[0];
      if (!due) break;
      this.current = Math.max(this.current, due.at);
      onStep(this.current);
      if (due.every === null) this.timers = this.timers.filter((t) => t !== due);
      else due.at = this.current + due.every;
      due.callback();
      onStep(this.current);
    }
    this.current = until;
    onStep(this.current);
  }

  /** The machine sleeps: time jumps on and timers that fell due meanwhile fire once, late. */
  sleep(ms: number): void {
    this.current += ms;
  }

  private add(callback: () => void, ms: number, every: number | null): number {
    const id = this.nextId++;
    this.timers.push({ id, at: this.current + Math.max(0, ms), every, callback });
    return id;
  }
}
