import { describe, expect, it } from 'vitest';
import { EngineHarness } from './test-support/engine-harness';
import { recordingBuffer } from './test-support/recording-audio-context';
import { cue, declick, schedule, sourceOf } from './test-support/schedule';

const REBUILT = 'Contexto de áudio recriado';

/** An engine with a running context, just after a heartbeat. */
async function running(): Promise<EngineHarness> {
  const h = new EngineHarness();
  h.engine.ensureContext();
  await Promise.resolve();
  await Promise.resolve();
  h.advance(1);
  return h;
}

const rebuilds = (h: EngineHarness) => h.diagnostics.filter((d) => d.message === REBUILT).map((d) => d.context);

describe('the health watch', () => {
  it('replaces an idle context at the first heartbeat after the machine wakes', async () => {
    const h = await running();
    expect(h.ctx.state).toBe('running');
    h.clock.sleep(60_000);
    h.advance(0);
    expect(h.contexts.length).toBe(2);
    expect(rebuilds(h)).toEqual([{ reason: 'wake:60s', previousState: 'running' }]);
    expect(h.diagnostics.find((d) => d.message === REBUILT)?.level).toBe('info');
  });

  it('rounds the gap to whole seconds', async () => {
    const h = await running();
    h.clock.sleep(37_400);
    h.advance(0);
    expect(rebuilds(h)[0].reason).toBe('wake:37s');
  });

  it('keeps a suspect context under a sounding cue and replaces it once the cue has stopped', async () => {
    const h = await running();
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    h.clock.sleep(60_000);
    h.advance(5);
    expect(h.contexts.length).toBe(1);
    expect(h.engine._contextSuspect).toBe('wake:60s');
    h.engine.stop();
    h.advance(1);
    expect(h.contexts.length).toBe(2);
    expect(rebuilds(h)).toEqual([{ reason: 'wake:60s', previousState: 'running' }]);
  });

  it('replaces a suspect context at the next start of a cue, which then plays in the new one', async () => {
    const h = await running();
    h.engine.play(cue({ id: 'a', loop: true }), recordingBuffer(10));
    h.devices.dispatchEvent(new Event('devicechange'));
    h.engine.play(cue({ id: 'b', loop: true }), recordingBuffer(10));
    expect(h.contexts.length).toBe(2);
    expect(h.engine.node?.source.context).toBe(h.ctx);
    expect(rebuilds(h)[0].reason).toBe('devicechange');
  });

  it('reports only the first reason marked', async () => {
    const h = await running();
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    h.devices.dispatchEvent(new Event('devicechange'));
    h.clock.sleep(30_000);
    h.advance(1);
    h.engine.stop();
    h.advance(1);
    expect(rebuilds(h).map((r) => r.reason)).toEqual(['devicechange']);
  });

  it('replaces a context five minutes after its last sound, and not again until something sounds', async () => {
    const h = await running();
    h.engine.play(cue({ end: 1 }), recordingBuffer(10));
    h.advance(2);
    expect(h.ended).toEqual(['cue_1']);
    h.advance(298);
    expect(h.contexts.length).toBe(1);
    h.advance(2);
    expect(rebuilds(h)).toEqual([{ reason: 'idle', previousState: 'running' }]);
    h.advance(900);
    expect(h.contexts.length).toBe(2);
  });

  it('lets a paused cue survive an idle replacement and resume from its position in the new context', async () => {
    const h = await running();
    h.engine.play(cue({ loop: true, start: 1, end: 9 }), recordingBuffer(10));
    h.advance(3.5);
    h.engine.pause();
    h.advance(302);
    expect(rebuilds(h).map((r) => r.reason)).toEqual(['idle']);
    expect(h.engine.getStatus()).toMatchObject({ paused: true, position: expect.closeTo(3.5, 2) });
    h.engine.resume();
    const voice = h.engine.node!;
    expect(voice.source.context).toBe(h.ctx);
    expect(sourceOf(voice).started?.offset).toBeCloseTo(4.5, 2);
  });

  it.each(['interrupted', 'closed'])('warns of a context that turns %s and replaces it once idle', async (state) => {
    const h = await running();
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    h.ctx.setState(state as AudioContextState);
    expect(h.diagnostics).toContainEqual({ level: 'warn', message: 'Contexto de áudio em estado anormal', context: { state } });
    h.advance(3);
    expect(h.contexts.length).toBe(1);
    h.engine.stop();
    h.advance(1);
    expect(rebuilds(h)).toEqual([{ reason: `state:${state}`, previousState: state }]);
  });

  it('replaces a closed context found by ensureContext while nothing sounds', async () => {
    const h = await running();
    h.ctx.state = 'closed';
    const ctx = h.engine.ensureContext();
    expect(ctx).toBe(h.contexts[1].asContext());
    expect(rebuilds(h)[0].reason).toBe('state:closed');
  });

  it('marks a context whose resume fails, and ignores a late failure of a replaced one', async () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    const first = h.ctx;
    await Promise.resolve();
    first.state = 'suspended';
    first.resumeFailure = new Error('device lost');
    h.engine.ensureContext();
    await Promise.resolve();
    expect(h.diagnostics).toContainEqual({ level: 'warn', message: 'Falha ao retomar o contexto de áudio', context: { error: 'device lost' } });
    expect(h.engine._contextSuspect).toBe('resume-failed');

    const late = new EngineHarness();
    late.engine.ensureContext();
    late.ctx.state = 'suspended';
    late.ctx.resumeFailure = new Error('too late');
    late.engine.ensureContext();
    late.engine.rebuildContext('manual');
    await Promise.resolve();
    await Promise.resolve();
    expect(late.diagnostics.map((d) => d.message)).not.toContain('Falha ao retomar o contexto de áudio');
    expect(late.engine._contextSuspect).toBeNull();
  });

  it.each([
    ['resumes at once', null, 1, 1],
    ['does not run again by the next heartbeat', 'stays', 2, 2],
    ['cannot be resumed', 'fails', 2, 2],
  ] as const)('brings back a voice whose context the platform suspends, when it %s', async (_name, trouble, beats, contexts) => {
    const h = await running();
    h.engine.play(cue({ id: 'loop', loop: true, start: 1, end: 9 }), recordingBuffer(10));
    h.advance(2.5);
    const first = h.ctx;
    // Suspended under the voice, no key pressed: the audio clock stands still.
    first.setState('suspended');
    h.audioStalled = true;
    if (trouble === 'stays') first.resume = () => Promise.resolve();
    if (trouble === 'fails') first.resumeFailure = new Error('device busy');
    for (let beat = 0; beat < beats; beat++) {
      h.advance(1);
      await Promise.resolve();
      await Promise.resolve();
    }
    h.audioStalled = false;
    expect(h.contexts.length).toBe(contexts);
    expect(h.ctx.state).toBe('running');
    const voice = h.engine.node!;
    expect(voice.cueId).toBe('loop');
    expect(voice.source.context).toBe(h.ctx);
    if (contexts === 2) {
      expect(rebuilds(h)).toEqual([{ reason: trouble === 'fails' ? 'resume-failed' : 'state:suspended', previousState: 'suspended' }]);
      // On from where it stood, in the new context.
      expect(sourceOf(voice).started?.offset).toBeCloseTo(3.5, 2);
      expect(h.engine.getStatus()).toMatchObject({ cueId: 'loop', playing: true });
    } else {
      expect(first.resumeCalls).toBeGreaterThan(0);
      expect(rebuilds(h)).toEqual([]);
    }
  });

  it('asks a suspended context to resume at every ensureContext', () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    h.engine.ensureContext();
    expect(h.ctx.resumeCalls).toBe(2);
  });

  it('starts one heartbeat and one device listener per engine', async () => {
    const h = await running();
    const pending = h.clock.pending();
    for (let i = 0; i < 3; i++) h.engine.rebuildContext('test');
    h.advance(1);
    expect(h.clock.pending()).toBe(pending);
    h.devices.dispatchEvent(new Event('devicechange'));
    expect(h.engine._contextSuspect).toBe('devicechange');
  });
});

describe('a context rebuild', () => {
  it('fades the voice out in the old context and closes it 500 ms later without reporting the close', async () => {
    const h = await running();
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    const voice = h.engine.node!;
    const old = h.ctx;
    h.advance(0.5);
    h.engine.rebuildContext('test');
    expect(schedule(declick(voice)).slice(-3)).toEqual([
      ['cancelScheduledValues', undefined, 1.5],
      ['setValueAtTime', 1, 1.5],
      ['linearRampToValueAtTime', 0, 1.56],
    ]);
    expect(h.engine.getStatus().playing).toBe(false);
    h.advance(0.49);
    expect(old.closeCalls).toBe(0);
    h.advance(0.02);
    expect([old.closeCalls, old.state]).toEqual([1, 'closed']);
    expect(h.diagnostics.map((d) => d.message)).not.toContain('Contexto de áudio em estado anormal');
    expect(h.ended).toEqual([]);
  });

  it('closes the old context only once the longest declick fall still running has ended', async () => {
    const h = await running();
    h.engine.setFadeSeconds(2);
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    const old = h.ctx;
    h.advance(0.5);
    h.engine.rebuildContext('test');
    h.advance(1.9);
    expect(old.closeCalls).toBe(0);
    h.advance(0.2);
    expect(old.closeCalls).toBe(1);
  });

  it('carries over the leveller gain, volume, fade time, wanted device and paused cue', async () => {
    const h = await running();
    h.engine.setFadeSeconds(0.2);
    h.engine.setMasterVolume(70);
    h.engine.autoLevelDb = 4;
    await h.engine.setOutputDevice('speakers');
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    h.advance(2);
    h.engine.pause();
    h.engine.rebuildContext('test');
    expect(h.engine.fadeSeconds).toBe(0.2);
    expect(h.engine._masterVolumePct).toBe(70);
    expect(h.engine.autoLevelDb).toBe(4);
    expect(h.engine._desiredOutputDeviceId).toBe('speakers');
    expect(h.engine.getStatus()).toMatchObject({ paused: true, position: expect.closeTo(2, 6) });
    expect(h.engine._contextSuspect).toBeNull();
  });
});

describe('recover', () => {
  it('carries a sounding cue on from the same position in a new context after a declick dip', async () => {
    const h = await running();
    h.engine.play(cue({ loop: true, end: 8, fadeInSec: 2 }), recordingBuffer(10));
    h.advance(3);
    const old = h.engine.node!;
    h.engine.recover();
    expect(rebuilds(h)).toEqual([{ reason: 'manual', previousState: 'running' }]);
    const voice = h.engine.node!;
    expect(voice).not.toBe(old);
    expect(voice.source.context).toBe(h.ctx);
    expect(sourceOf(voice).started?.offset).toBeCloseTo(3, 6);
    expect(schedule(declick(voice))).toEqual([
      ['setValueAtTime', 0, 0],
      ['linearRampToValueAtTime', 1, 0.06],
    ]);
    expect(h.engine.getStatus()).toMatchObject({ playing: true, position: expect.closeTo(3, 6) });
  });

  it('leaves a paused cue paused', async () => {
    const h = await running();
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    h.advance(1);
    h.engine.pause();
    h.engine.recover();
    expect(h.contexts.length).toBe(2);
    expect(h.engine.getStatus()).toMatchObject({ paused: true, playing: false });
  });
});
