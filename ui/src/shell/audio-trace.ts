// Where a key press's time goes on the page, for the key-to-sound benchmark: installed only
// when the shell is started with its audio trace on (never in a show), and by the bench's
// bare page the same way, so both sides are measured with the same hooks. It watches from
// outside: the audio context's constructor and resume, the sources' start, and the keys.
// Times are milliseconds since 1970 on the page's clock (timeOrigin + now), so the bench can
// set them beside its own key press; context times are seconds on the audio clock.

export type AudioTraceRecord = Record<string, string | number | boolean | null>;

interface TracedScope {
  AudioContext?: typeof AudioContext;
  AudioBufferSourceNode?: typeof AudioBufferSourceNode;
  addEventListener(type: 'keydown', listener: (event: KeyboardEvent) => void, options: { capture: boolean }): void;
  setTimeout(callback: () => void, ms: number): unknown;
  performance: Performance;
}

/** How long a key waits for its sound to start, and a started sound for its first quantum. */
const KEY_TO_START_MS = 1000;
const START_TO_RENDER_MS = 3000;

interface PendingKey {
  code: string;
  keyAt: number;
  handlerAt: number;
}

export function installAudioTrace(send: (record: AudioTraceRecord) => void, scope: TracedScope = globalThis as unknown as TracedScope): void {
  const Native = scope.AudioContext;
  const Source = scope.AudioBufferSourceNode;
  if (!Native || !Source) return;
  const clock = scope.performance;
  const epoch = (t: number): number => Math.round((clock.timeOrigin + t) * 1000) / 1000;
  const safeSend = (record: AudioTraceRecord): void => {
    try {
      send(record);
    } catch {
      // a trace that cannot be sent must not touch the sound
    }
  };
  const numbered = new WeakMap<BaseAudioContext, number>();
  let contexts = 0;
  const latencies = (ctx: BaseAudioContext): AudioTraceRecord => {
    const live = ctx as Partial<AudioContext>;
    return {
      state: ctx.state,
      sampleRate: ctx.sampleRate,
      baseLatency: typeof live.baseLatency === 'number' ? live.baseLatency : null,
      outputLatency: typeof live.outputLatency === 'number' ? live.outputLatency : null,
      currentTime: ctx.currentTime,
    };
  };

  class TracedAudioContext extends Native {
    constructor(options?: AudioContextOptions) {
      const calledAt = clock.now();
      super(options);
      const n = ++contexts;
      numbered.set(this, n);
      const hint = options?.latencyHint;
      safeSend({
        kind: 'context', n, madeAt: epoch(calledAt), makeMs: clock.now() - calledAt,
        latencyHint: hint === undefined ? 'default' : String(hint), ...latencies(this),
      });
      this.addEventListener('statechange', () => safeSend({ kind: 'state', n, at: epoch(clock.now()), ...latencies(this) }));
    }

    override resume(): Promise<void> {
      const calledAt = clock.now();
      const stateBefore = this.state;
      const n = numbered.get(this) ?? 0;
      const pending = super.resume();
      const settled = (ok: boolean) => () =>
        safeSend({ kind: 'resume', n, calledAt: epoch(calledAt), settledAt: epoch(clock.now()), ok, stateBefore, ...latencies(this) });
      pending.then(settled(true), settled(false));
      return pending;
    }
  }
  scope.AudioContext = TracedAudioContext;

  let pending: PendingKey | null = null;
  const unheard = (key: PendingKey): void => safeSend({ kind: 'key', code: key.code, keyAt: epoch(key.keyAt), handlerAt: epoch(key.handlerAt), started: false });
  // Capturing on the window, so this runs before any of the page's own handlers.
  scope.addEventListener('keydown', (event) => {
    if (event.repeat) return;
    if (pending) unheard(pending);
    pending = { code: event.code, keyAt: event.timeStamp, handlerAt: clock.now() };
  }, { capture: true });

  const start = Source.prototype.start;
  Source.prototype.start = function traced(this: AudioBufferSourceNode, ...args: Parameters<AudioBufferSourceNode['start']>): void {
    const startAt = clock.now();
    const when = args[0];
    const ctx = this.context;
    const ctxTime = ctx.currentTime;
    // An offline context renders on its own time: it takes no key and is not watched.
    const n = numbered.get(ctx) ?? 0;
    const key = n > 0 && pending && startAt - pending.handlerAt <= KEY_TO_START_MS ? pending : null;
    if (n > 0) {
      if (pending && !key) unheard(pending);
      pending = null;
    }
    start.apply(this, args);
    const startsAt = Math.max(when ?? 0, ctxTime);
    const record: AudioTraceRecord = {
      kind: key ? 'go' : 'start', n,
      code: key?.code ?? null, keyAt: key ? epoch(key.keyAt) : null, handlerAt: key ? epoch(key.handlerAt) : null,
      startAt: epoch(startAt), when: when ?? 0, ctxTime, startsAt,
    };
    if (n === 0) {
      safeSend(record);
      return;
    }
    // The first quantum with the sound in it is rendered once the audio clock has passed its
    // start; the check before says how early it could have been.
    let before = startAt;
    const watch = (): void => {
      const now = clock.now();
      if (ctx.currentTime > startsAt || now - startAt > START_TO_RENDER_MS) {
        safeSend({ ...record, rendered: ctx.currentTime > startsAt, renderedAfter: epoch(before), renderedAt: epoch(now), ...latencies(ctx) });
        return;
      }
      before = now;
      scope.setTimeout(watch, 1);
    };
    scope.setTimeout(watch, 0);
  };
}
