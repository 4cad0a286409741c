import { afterEach, describe, expect, it } from 'vitest';
import { installAudioTrace } from './audio-trace';
import type { AudioTraceRecord } from './audio-trace';

// A scope of its own per test: the trace replaces its constructor and patches its source's
// prototype, so the page's real ones stay as they are.
function tracedScope() {
  const keys = new EventTarget();
  const records: AudioTraceRecord[] = [];
  class Source extends AudioBufferSourceNode {}
  const scope = {
    AudioContext: window.AudioContext,
    AudioBufferSourceNode: Source as typeof AudioBufferSourceNode,
    addEventListener: keys.addEventListener.bind(keys) as never,
    setTimeout: (callback: () => void, ms: number) => window.setTimeout(callback, ms),
    performance: window.performance,
  };
  installAudioTrace((record) => records.push(record), scope);
  const press = (code: string) => keys.dispatchEvent(new KeyboardEvent('keydown', { code }));
  const until = async (what: () => boolean) => {
    for (let i = 0; i < 200 && !what(); i++) await new Promise((r) => setTimeout(r, 10));
  };
  return { scope, records, press, until };
}

const contexts: AudioContext[] = [];
afterEach(async () => {
  await Promise.all(contexts.splice(0).map((ctx) => ctx.close()));
});

function tone(ctx: BaseAudioContext): AudioBuffer {
  const buffer = ctx.createBuffer(1, ctx.sampleRate / 10, ctx.sampleRate);
  buffer.getChannelData(0).fill(0.5);
  return buffer;
}

describe('the audio trace', () => {
  it('follows a key to its sound: the context, then the key, its start and the first quantum rendered, in order', async () => {
    const { scope, records, press, until } = tracedScope();
    const ctx = new scope.AudioContext!({ latencyHint: 'interactive' });
    contexts.push(ctx);
    await ctx.resume();
    press('Space');
    const source = new scope.AudioBufferSourceNode!(ctx, { buffer: tone(ctx) });
    source.connect(ctx.destination);
    source.start();
    await until(() => records.some((r) => r.kind === 'go'));

    const made = records.find((r) => r.kind === 'context');
    expect(made).toMatchObject({ n: 1, latencyHint: 'interactive', sampleRate: ctx.sampleRate });
    expect(records.find((r) => r.kind === 'resume')).toMatchObject({ n: 1, ok: true, state: 'running' });
    const go = records.find((r) => r.kind === 'go')!;
    expect(go).toMatchObject({ n: 1, code: 'Space', rendered: true });
    const times = ['keyAt', 'handlerAt', 'startAt', 'renderedAt'].map((k) => go[k] as number);
    expect(times.every((t, i) => i === 0 || t >= times[i - 1] - 1)).toBe(true);
    expect(go.renderedAt as number).toBeGreaterThanOrEqual(go.renderedAfter as number);
    // Times are the page's wall clock, in ms since 1970.
    expect(Math.abs((go.startAt as number) - Date.now())).toBeLessThan(60_000);
    expect(ctx).toBeInstanceOf(window.AudioContext);
  });

  it('gives a key to the next start in a live context only: an offline render takes none, a key that starts nothing is reported alone', async () => {
    const { scope, records, press, until } = tracedScope();
    const ctx = new scope.AudioContext!();
    contexts.push(ctx);
    await ctx.resume();
    press('Escape');
    press('Space');
    const offline = new OfflineAudioContext(1, 4800, 48000);
    new scope.AudioBufferSourceNode!(offline, { buffer: tone(offline) }).start();
    const source = new scope.AudioBufferSourceNode!(ctx, { buffer: tone(ctx) });
    source.connect(ctx.destination);
    source.start(ctx.currentTime + 0.05);
    await until(() => records.some((r) => r.kind === 'go'));

    expect(records.filter((r) => r.kind === 'key')).toEqual([expect.objectContaining({ code: 'Escape', started: false })]);
    expect(records.find((r) => r.kind === 'start')).toMatchObject({ n: 0, code: null });
    const go = records.find((r) => r.kind === 'go')!;
    expect(go).toMatchObject({ code: 'Space', rendered: true });
    // A start ahead on the audio clock is rendered only once the clock has passed it.
    expect(go.startsAt as number).toBeGreaterThan(go.ctxTime as number);
    expect(go.currentTime as number).toBeGreaterThan(go.startsAt as number);
  });

  it('leaves the source as it was: a second start still throws', () => {
    const { scope } = tracedScope();
    const offline = new OfflineAudioContext(1, 4800, 48000);
    const source = new scope.AudioBufferSourceNode!(offline, { buffer: tone(offline) });
    source.start(0, 0.01, 0.02);
    expect(() => source.start()).toThrow();
  });
});
