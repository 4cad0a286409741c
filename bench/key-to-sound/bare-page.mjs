#!/usr/bin/env node
// Writes what a key-to-sound run plays into DIR: tone.wav (500 ms of 1 kHz at half scale from
// its first sample, 48 kHz mono; the program's cues and the bare page play the same file),
// the bare page (page/index.html) and the program's own audio-trace hooks bundled for it, so
// the floor is watched exactly as the program is.
//   node bare-page.mjs DIR
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const ui = join(here, '../../ui');
const dir = process.argv[2];
if (!dir) {
  console.error('usage: bare-page.mjs DIR');
  process.exit(2);
}
mkdirSync(dir, { recursive: true });

function tone(seconds = 0.5, hz = 1000, rate = 48000, level = 0.5) {
  const frames = Math.round(seconds * rate);
  const wav = Buffer.alloc(44 + frames * 2);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + frames * 2, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(frames * 2, 40);
  for (let i = 0; i < frames; i++) wav.writeInt16LE(Math.round(32767 * level * Math.sin((2 * Math.PI * hz * i) / rate)), 44 + 2 * i);
  return wav;
}
writeFileSync(join(dir, 'tone.wav'), tone());
copyFileSync(join(here, 'page/index.html'), join(dir, 'index.html'));

const { build } = await import(pathToFileURL(createRequire(join(ui, 'package.json')).resolve('vite')).href);
await build({
  configFile: false,
  logLevel: 'silent',
  root: ui,
  build: {
    outDir: dir,
    emptyOutDir: false,
    minify: false,
    lib: { entry: join(ui, 'src/shell/audio-trace.ts'), formats: ['iife'], name: 'OrvaneAudioTrace', fileName: () => 'audio-trace.js' },
  },
});
