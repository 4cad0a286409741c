import { describe, expect, it } from 'vitest';
import { AudioEngine } from './audio-engine';
import { EngineHarness } from './test-support/engine-harness';
import type { RecordingGain, RecordingNode } from './test-support/recording-audio-context';
import { recordingBuffer } from './test-support/recording-audio-context';
import { cue } from './test-support/schedule';

/** Where the master chain sends a sounding cue (a looping one is started when none sounds). */
function outputTargets(h: EngineHarness): RecordingNode[] {
  if (!h.engine.node) h.engine.play(cue({ loop: true }), recordingBuffer(10));
  return [...(h.engine.outputGain as unknown as RecordingGain).outputs] as RecordingNode[];
}

describe('whether output devices can be chosen', () => {
  const selecting = { prototype: { setSinkId() {} } };
  const plain = { prototype: {} };
  it.each([
    ['a context that selects its output', { AudioContext: selecting, HTMLMediaElement: plain }, true],
    ['media elements only', { AudioContext: plain, HTMLMediaElement: selecting }, true],
    ['neither (the desktop web view)', { AudioContext: plain, HTMLMediaElement: plain }, false],
    ['no Web Audio at all', {}, false],
  ])('answers for %s', (_name, scope, expected) => {
    expect(AudioEngine.isOutputDeviceSelectionSupported(scope)).toBe(expected);
  });
});

describe('output routing on a context that selects its own device', () => {
  it('asks the context for the device, and for an empty id for the system default', async () => {
    const h = new EngineHarness({ selectsOutput: true });
    h.engine.ensureContext();
    await expect(h.engine.setOutputDevice('usb-1')).resolves.toEqual({ ok: true });
    await expect(h.engine.setOutputDevice(null)).resolves.toEqual({ ok: true });
    expect(h.ctx.sinkIds).toEqual(['', 'usb-1', '']);
    expect(outputTargets(h)).toEqual([h.ctx.destination]);
  });

  it('falls back to the system default when the device fails, and tries it again in the next context', async () => {
    const h = new EngineHarness({ selectsOutput: true });
    h.engine.ensureContext();
    h.ctx.failingSinks.set('gone', 'Requested device not found');
    await expect(h.engine.setOutputDevice('gone')).resolves.toEqual({ ok: false, error: 'Requested device not found' });
    expect(h.ctx.sinkIds.slice(-2)).toEqual(['gone', '']);
    expect(outputTargets(h)).toEqual([h.ctx.destination]);
    h.engine.rebuildContext('devicechange');
    expect(h.ctx.sinkIds).toEqual(['gone']);
  });

  it('remembers a device chosen before any context and applies it to the first one', async () => {
    const h = new EngineHarness({ selectsOutput: true });
    await expect(h.engine.setOutputDevice('usb-1')).resolves.toEqual({ ok: true });
    expect(h.contexts).toEqual([]);
    h.engine.ensureContext();
    expect(h.ctx.sinkIds).toEqual(['usb-1']);
  });
});

describe('output routing through a media element', () => {
  it('sends the master chain only to a media stream played by an element on the device', async () => {
    const h = new EngineHarness({ mediaElementsSelectOutput: true });
    h.engine.ensureContext();
    await expect(h.engine.setOutputDevice('hdmi')).resolves.toEqual({ ok: true });
    const [element] = h.elements;
    const stream = h.ctx.ofKind('mediaStreamDestination')[0];
    expect(outputTargets(h)).toEqual([stream]);
    expect(element).toMatchObject({ muted: false, playing: true, sinkIds: ['hdmi'] });
    expect(element.srcObject).toBe((stream as unknown as MediaStreamAudioDestinationNode).stream);

    await expect(h.engine.setOutputDevice('usb')).resolves.toEqual({ ok: true });
    expect(h.elements.length).toBe(1);
    expect(element.sinkIds).toEqual(['hdmi', 'usb']);

    await expect(h.engine.setOutputDevice(null)).resolves.toEqual({ ok: true });
    expect(outputTargets(h)).toEqual([h.ctx.destination]);
  });

  it('sends the sound back to the destination when the device fails', async () => {
    const h = new EngineHarness({ mediaElementsSelectOutput: true });
    h.engine.ensureContext();
    await h.engine.setOutputDevice('hdmi');
    h.elements[0].sinkFailure = 'Requested device not found';
    await expect(h.engine.setOutputDevice('gone')).resolves.toEqual({ ok: false, error: 'Requested device not found' });
    expect(outputTargets(h)).toEqual([h.ctx.destination]);
  });

  it('routes even when the element refuses to start playing', async () => {
    const h = new EngineHarness({ mediaElementsSelectOutput: true });
    h.engine.ensureContext();
    const pending = h.engine.setOutputDevice('hdmi');
    h.elements[0].playFailure = 'autoplay refused';
    await expect(pending).resolves.toEqual({ ok: true });
  });

  it('pauses and detaches the element when its context is closed', async () => {
    const h = new EngineHarness({ mediaElementsSelectOutput: true });
    h.engine.ensureContext();
    await h.engine.setOutputDevice('hdmi');
    h.engine.rebuildContext('test');
    h.advance(0.6);
    expect(h.elements[0]).toMatchObject({ playing: false, srcObject: null });
    await Promise.resolve();
    // the new context builds its own route to the wanted device
    expect(h.elements.length).toBe(2);
    expect(h.elements[1].sinkIds).toEqual(['hdmi']);
  });
});

describe('output routing where nothing can choose a device', () => {
  it('answers unsupported and leaves the output where it was', async () => {
    const h = new EngineHarness();
    h.engine.ensureContext();
    await expect(h.engine.setOutputDevice('usb-1')).resolves.toEqual({ ok: false, error: 'unsupported' });
    expect(outputTargets(h)).toEqual([h.ctx.destination]);
    await expect(h.engine.setOutputDevice(null)).resolves.toEqual({ ok: true });
    expect(h.elements).toEqual([]);
  });
});

// The settings list lets the operator pick again before a switch has ended.
describe('two device picks in quick succession', () => {
  const targets = (h: EngineHarness) => [...(h.engine.outputGain as unknown as RecordingGain).outputs] as RecordingNode[];

  it('leave a media-routed output on the device picked last', async () => {
    const h = new EngineHarness({ mediaElementsSelectOutput: true });
    h.engine.ensureContext();
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    await Promise.all([h.engine.setOutputDevice('hdmi'), h.engine.setOutputDevice('usb')]);
    expect(h.elements[0].sinkIds.at(-1)).toBe('usb');
  });

  it('leave a media-routed output on the system default when that was picked last', async () => {
    const h = new EngineHarness({ mediaElementsSelectOutput: true });
    h.engine.ensureContext();
    h.engine.play(cue({ loop: true }), recordingBuffer(10));
    await Promise.all([h.engine.setOutputDevice('hdmi'), h.engine.setOutputDevice(null)]);
    expect(targets(h)).toEqual([h.ctx.destination]);
  });

  it('leave a context on the device picked last when an earlier pick fails late', async () => {
    const h = new EngineHarness({ selectsOutput: true });
    h.engine.ensureContext();
    h.ctx.failingSinks.set('gone', 'Requested device not found');
    await Promise.all([h.engine.setOutputDevice('gone'), h.engine.setOutputDevice('usb')]);
    expect(h.ctx.sinkIds.at(-1)).toBe('usb');
  });
});
