// The master compressor's audio-thread processor, one 128-frame stereo quantum at a time, in
// Node on the real module: the time a quantum takes and the garbage it leaves. The web view
// runs it every 2.9 ms for as long as the program is open; what it allocates is collected on
// the audio thread. Run: node ui/bench/worklet-quantum.mjs
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bundleForNode } from './bundle-for-node.mjs';
import { loadAverage } from './big-show.mjs';
import { PerformanceObserver } from 'node:perf_hooks';

const QUANTA = Number(process.env.QUANTA ?? 300_000);
const dir = mkdtempSync(join(tmpdir(), 'orvane-worklet-'));
let Processor;
globalThis.sampleRate = 44100;
globalThis.AudioWorkletProcessor = class {
  port = {};
};
globalThis.registerProcessor = (_name, processor) => (Processor = processor);
try {
  await import(await bundleForNode('src/audio/master-compressor.worklet.ts', dir, 'worklet.mjs'));
} finally {
  rmSync(dir, { recursive: true, force: true });
}

const processor = new Processor();
const parameters = Object.fromEntries(Processor.parameterDescriptors.map((d) => [d.name, new Float32Array([d.defaultValue])]));
const tone = (phase) => Float32Array.from({ length: 128 }, (_, i) => 0.7 * Math.sin(phase + i / 5));
const inputs = [[tone(0), tone(0.1)]];
const outputs = [[new Float32Array(128), new Float32Array(128)]];
for (let i = 0; i < 20_000; i++) processor.process(inputs, outputs, parameters);

// Collections are counted as they come: what a quantum allocates shows as collections a second.
let collections = 0;
const watch = new PerformanceObserver((list) => (collections += list.getEntries().length));
watch.observe({ entryTypes: ['gc'] });
const settle = () => new Promise((resolve) => setTimeout(resolve, 50));
const run = async () => {
  await settle();
  const counted = collections;
  const started = process.hrtime.bigint();
  for (let i = 0; i < QUANTA; i++) processor.process(inputs, outputs, parameters);
  const ns = Number(process.hrtime.bigint() - started) / QUANTA;
  // The observer hears of them a task later.
  await settle();
  return { ns, collections: collections - counted };
};
const runs = [await run(), await run(), await run()].sort((a, b) => a.ns - b.ns);
watch.disconnect();
const quantumNs = (128 / 44100) * 1e9;
console.log(`master compressor processor, ${QUANTA} quanta of 128 stereo frames, three runs (${loadAverage()}):`);
console.log(`  per quantum: median ${runs[1].ns.toFixed(0)} ns (${((runs[1].ns / quantumNs) * 100).toFixed(2)} % of the quantum's 2.9 ms at 44.1 kHz)`);
const seconds = (QUANTA * 128) / 44100;
console.log(`  garbage collections: ${runs.map((r) => r.collections).join(', ')} per ${seconds.toFixed(0)} s of audio (${(runs[1].collections / (seconds / 60)).toFixed(1)} a minute of playback)`);
