import { describe, expect, it } from 'vitest';
import type { AudioEngine } from './audio-engine';
import { GATE_CLOSE_DELAY_MS } from './output-gate';
import { EngineHarness } from './test-support/engine-harness';
import type { RecordingGain, RecordingNode } from './test-support/recording-audio-context';
import { RecordingNode as FakeNode, recordingBuffer } from './test-support/recording-audio-context';
import { cue, declick, envelope, sourceOf } from './test-support/schedule';

const CLOSE = GATE_CLOSE_DELAY_MS / 1000;

interface Change {
  time: number;
  targets: RecordingNode[];
}

/**
 * Records every change of what the master chain's last node feeds, on the audio clock,
 * together with how loud each voice still is at that moment.
 */
function watchOutput(h: EngineHarness) {
  h.engine.ensureContext();
  const out = h.engine.outputGain as unknown as RecordingGain;
  const changes: Change[] = [];
  const voicesAtClose: { declick: number; envelope: number; ended: boolean }[] = [];
  const voices: AudioEngine['node'][] = [];
  const note = () => {
    changes.push({ time: h.ctx.currentTime, targets: [...out.outputs] as RecordingNode[] });
    if (out.outputs.size === 0) {
      for (const v of voices) {
        if (v) voicesAtClose.push({ declick: declick(v).value, envelope: envelope(v).value, ended: sourceOf(v).endTime() <= h.ctx.currentTime });
      }
    }
  };
  const connect = out.connect.bind(out);
  const disconnect = out.disconnect.bind(out);
  out.connect = ((target: RecordingNode) => {
    const result = connect(target);
    note();
    return result;
  }) as typeof out.connect;
  out.disconnect = ((target?: RecordingNode) => {
    disconnect(target);
    note();
  }) as typeof out.disconnect;
  const play = (...args: Parameters<AudioEngine['play']>) => {
    h.engine.play(...args);
    voices.push(h.engine.node);
  };
  /** The moments at which the output went from connected to nothing, and back. */
  const edges = () => {
    const result: Array<['open' | 'closed', number]> = [];
    let open = false;
    for (const c of changes) {
      const now = c.targets.length > 0;
      if (now !== open) result.push([now ? 'open' : 'closed', Math.round(c.time * 1e6) / 1e6]);
      open = now;
    }
    return result;
  };
  return { out, play, edges, voicesAtClose, isOpen: () => out.outputs.size > 0 };
}

describe('the master output while nothing sounds', () => {
  it('is connected to nothing once a context is built', () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    expect(h.engine.outputGain && (h.engine.outputGain as unknown as RecordingGain).outputs.size).toBe(0);
    // Nothing else reaches the destination either.
    expect(h.ctx.nodes.filter((n) => n !== h.ctx.destination && n.reaches(h.ctx.destination))).toEqual([]);
  });

  it('is connected to nothing again after every way a cue can fall silent', () => {
    const endings: Array<[string, (h: EngineHarness, w: ReturnType<typeof watchOutput>) => void]> = [
      ['its own end', (h, w) => (w.play(cue({ end: 2, fadeOutSec: 1 }), recordingBuffer(10)), h.advance(2.1))],
      ['a stop', (h, w) => (w.play(cue({ loop: true }), recordingBuffer(10)), h.advance(1), h.engine.stop())],
      ['a pause', (h, w) => (w.play(cue({ loop: true }), recordingBuffer(10)), h.advance(1), h.engine.pause())],
      ['a context rebuild', (h, w) => (w.play(cue({ loop: true }), recordingBuffer(10)), h.advance(1), h.engine.rebuildContext('test'))],
    ];
    for (const [name, end] of endings) {
      const h = new EngineHarness();
      const w = watchOutput(h);
      end(h, w);
      h.advance(5);
      const idle = [...(h.engine.outputGain as unknown as RecordingGain).outputs];
      expect({ name, idle }).toEqual({ name, idle: [] });
      expect(h.ctx.nodes.filter((n) => n !== h.ctx.destination && n.reaches(h.ctx.destination))).toEqual([]);
    }
  });
});

describe('the master output around a cue', () => {
  it('connects at the start and lets go a moment after a cue that ends by itself', () => {
    const h = new EngineHarness();
    const w = watchOutput(h);
    h.advance(1);
    w.play(cue({ end: 2, fadeInSec: 0.5, fadeOutSec: 1 }), recordingBuffer(10));
    h.advance(4);
    // The tail: end point 3 s, stop 0.06 s + 30 ms later, then the release delay.
    expect(w.edges()).toEqual([
      ['open', 1],
      ['closed', expect.closeTo(3 + 0.09 + CLOSE, 2)],
    ]);
    expect(w.voicesAtClose).toEqual([{ declick: 0, envelope: 0, ended: true }]);
    expect(h.ended).toEqual(['cue_1']);
  });

  it.each([
    ['a stop', (h: EngineHarness) => h.engine.stop()],
    ['a pause', (h: EngineHarness) => h.engine.pause()],
  ])('lets go only after the declick fall of %s and the release of the stages', (_name, silence) => {
    const h = new EngineHarness();
    const w = watchOutput(h);
    h.engine.setFadeSeconds(2);
    w.play(cue({ loop: true, fx: { reverb: { on: true, mix: 0.5, size: 1 } } }), recordingBuffer(10));
    h.advance(3);
    silence(h);
    h.advance(6);
    expect(w.edges()).toEqual([
      ['open', 0],
      ['closed', expect.closeTo(3 + 2 + 0.05 + CLOSE, 2)],
    ]);
    expect(w.voicesAtClose).toEqual([{ declick: 0, envelope: 1, ended: true }]);
  });

  it('stays connected through a replacement and while cue follows cue', () => {
    const h = new EngineHarness();
    const w = watchOutput(h);
    w.play(cue({ id: 'a', loop: true }), recordingBuffer(10));
    h.advance(1);
    w.play(cue({ id: 'b', end: 0.5 }), recordingBuffer(10));
    // b ends at 1.59 s; the next cue comes within the release delay.
    h.advance(0.59 + 0.2);
    w.play(cue({ id: 'c', end: 1 }), recordingBuffer(10));
    h.advance(3);
    expect(w.edges()).toEqual([
      ['open', 0],
      ['closed', expect.closeTo(1.79 + 1.09 + CLOSE, 2)],
    ]);
    expect(w.voicesAtClose.every((v) => v.declick === 0 && v.ended)).toBe(true);
  });

  it('connects again at the next start once it has let go, and to the route chosen meanwhile', async () => {
    const h = new EngineHarness({ mediaElementsSelectOutput: true });
    const w = watchOutput(h);
    w.play(cue({ end: 0.5 }), recordingBuffer(10));
    h.advance(2);
    await h.engine.setOutputDevice('hdmi');
    expect(w.isOpen()).toBe(false);
    h.advance(1);
    w.play(cue({ end: 0.5 }), recordingBuffer(10));
    const [stream] = h.ctx.ofKind('mediaStreamDestination');
    expect([...w.out.outputs]).toEqual([stream]);
    expect(w.edges().map(([edge]) => edge)).toEqual(['open', 'closed', 'open']);
  });

  it('keeps a paused cue’s output closed and opens it when the cue resumes', () => {
    const h = new EngineHarness();
    const w = watchOutput(h);
    w.play(cue({ loop: true }), recordingBuffer(10));
    h.advance(1);
    h.engine.pause();
    h.advance(2);
    expect(w.isOpen()).toBe(false);
    h.engine.resume();
    expect(w.isOpen()).toBe(true);
  });
});

describe('the compressor of our own', () => {
  /** A loader the test settles by hand; the node it makes is a plain fake node. */
  function manualLoader() {
    const loads: Array<{ finish: () => void; fail: (error: Error) => void; node: FakeNode | null }> = [];
    const load = (ctx: unknown) =>
      new Promise<AudioNode>((resolve, reject) => {
        const entry = {
          node: null as FakeNode | null,
          fail: reject,
          finish: () => {
            entry.node = new FakeNode(ctx as never, 'ownCompressor');
            resolve(entry.node as unknown as AudioNode);
          },
        };
        loads.push(entry);
      });
    return { load, loads };
  }

  it('takes the platform compressor’s place as soon as it has loaded while nothing sounds', async () => {
    const loader = manualLoader();
    const h = new EngineHarness({ loadCompressor: loader.load });
    h.engine.ensureContext();
    const platform = h.engine.compressor as unknown as RecordingNode;
    loader.loads[0].finish();
    await h.engine._compressorReady;
    const own = loader.loads[0].node!;
    expect(h.engine.compressor).toBe(own);
    expect([...(h.engine.analyser as unknown as RecordingNode).outputs]).toEqual([own]);
    expect([...own.outputs]).toEqual([h.engine.outputGain]);
    expect(platform.outputs.size).toBe(0);
  });

  it('waits for the sounding cue and its release before taking over', async () => {
    const loader = manualLoader();
    const h = new EngineHarness({ loadCompressor: loader.load });
    const w = watchOutput(h);
    const platform = h.engine.compressor;
    w.play(cue({ end: 1 }), recordingBuffer(10));
    loader.loads[0].finish();
    await h.engine._compressorReady;
    expect(h.engine.compressor).toBe(platform);
    h.advance(1.09 + CLOSE - 0.01);
    expect(h.engine.compressor).toBe(platform);
    h.advance(0.02);
    expect(h.engine.compressor).toBe(loader.loads[0].node);
  });

  it('keeps the platform compressor when ours cannot load, and reports it', async () => {
    const loader = manualLoader();
    const h = new EngineHarness({ loadCompressor: loader.load });
    h.engine.ensureContext();
    const platform = h.engine.compressor;
    loader.loads[0].fail(new Error('module refused'));
    await h.engine._compressorReady;
    expect(h.engine.compressor).toBe(platform);
    expect(h.diagnostics).toEqual([{ level: 'warn', message: 'Falha no motor de áudio', context: { operation: 'compressor', error: 'module refused' } }]);
  });

  it('loads again for a rebuilt context once its output has first fallen idle, and drops what a replaced context loaded late', async () => {
    const loader = manualLoader();
    const h = new EngineHarness({ loadCompressor: loader.load });
    h.engine.ensureContext();
    h.engine.rebuildContext('test');
    // Its first cue may have to sound at once: the module is loaded after it.
    expect(loader.loads.length).toBe(1);
    h.engine.play(cue({ end: 0.5 }), recordingBuffer(1));
    h.advance(0.59 + CLOSE - 0.01);
    expect(loader.loads.length).toBe(1);
    h.advance(0.02);
    expect(loader.loads.length).toBe(2);
    loader.loads[0].finish();
    loader.loads[1].finish();
    await Promise.resolve();
    await h.engine._compressorReady;
    expect(h.engine.compressor).toBe(loader.loads[1].node);
    expect(loader.loads[0].node!.outputs.size).toBe(0);
  });

  it('keeps a cue resumed by recover on the platform compressor, and loads ours once the cue has stopped', async () => {
    const loader = manualLoader();
    const h = new EngineHarness({ loadCompressor: loader.load });
    h.engine.ensureContext();
    loader.loads[0].finish();
    await h.engine._compressorReady;
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    h.advance(1);
    h.engine.recover();
    const platform = h.engine.compressor;
    h.advance(10);
    expect(loader.loads.length).toBe(1);
    h.engine.stop();
    h.advance(0.06 + 0.05 + CLOSE + 0.01);
    expect(loader.loads.length).toBe(2);
    loader.loads[1].finish();
    await h.engine._compressorReady;
    expect(h.engine.compressor).not.toBe(platform);
    expect(h.engine.compressor).toBe(loader.loads[1].node);
  });
});
