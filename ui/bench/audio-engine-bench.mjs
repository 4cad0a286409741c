// Benchmark of the audio engine in Debian's Chromium. Run from ui/: node bench/audio-engine-bench.mjs
// Prints the cost of play (without and with all six effects), of a first 3 s reverb impulse
// at 48 kHz, and of a status tick. Not part of the test suite.
import { build } from 'vite';
import { launchChromium } from './launch-chromium.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

const bundle = await build({
  configFile: false,
  logLevel: 'warn',
  root: here,
  build: {
    write: false,
    minify: true,
    lib: { entry: join(here, 'audio-engine-bench-page.ts'), formats: ['iife'], name: 'OrvaneAudioBench', fileName: () => 'bench.js' },
  },
});
const outputs = (Array.isArray(bundle) ? bundle : [bundle]).flatMap((b) => b.output);
const script = outputs.find((o) => o.type === 'chunk').code;

const profile = mkdtempSync(join(tmpdir(), 'orvane-bench-'));
const browser = await launchChromium(profile);
try {
  const page = await browser.newPage();
  // Cross-origin isolation gives performance.now() 5 µs resolution instead of 100 µs.
  await page.route('http://localhost/bench', (route) =>
    route.fulfill({
      contentType: 'text/html',
      headers: { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' },
      body: '<!doctype html><title>audio bench</title>',
    }),
  );
  await page.goto('http://localhost/bench');
  await page.addScriptTag({ content: script });
  const result = await page.evaluate(() => globalThis.OrvaneAudioBench.run());
  const us = (x) => `${x.toFixed(1)} µs`;
  console.log(`Chromium ${browser.version()}, timer resolution ${result.crossOriginIsolated ? '5 µs (isolated)' : '100 µs (not isolated)'}`);
  for (const [name, s] of [
    ['play, no effects, back to back', result.playWithoutEffects],
    ['play, no effects, 200 ms apart', result.playWithoutEffectsPaced],
    ['play, all six effects, 200 ms apart', result.playWithAllSixEffects],
    ['play, all six, back to back (no spares)', result.playWithAllSixEffectsBurst],
    ['status tick (getStatus)', result.statusTickUs],
    ['auto-leveller tick', result.autoLevelTickUs],
  ]) {
    console.log(`${name.padEnd(40)} median ${us(s.medianUs).padStart(9)}  p99 ${us(s.p99Us).padStart(9)}  max ${us(s.maxUs).padStart(9)}  (n=${s.n})`);
  }
  const r = result.firstReverbImpulse3s48k;
  console.log(`${'first reverb impulse, 3 s at 48 kHz'.padEnd(40)} first ${r.firstMs.toFixed(2)} ms, median ${r.medianMs.toFixed(2)} ms (${r.samples} samples)`);
  const c = result.convolverSetup3s;
  console.log(`${'  + browser convolver set-up for it'.padEnd(40)} first ${c.firstMs.toFixed(2)} ms, median ${c.medianMs.toFixed(2)} ms`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
