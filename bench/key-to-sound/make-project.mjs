#!/usr/bin/env node
// Writes a project file for the key-to-sound measurements straight in the program's format,
// without driving any screen: project.json in an uncompressed zip, and each track's audio in
// the audio cache of the data directory that the measured launches use ($XDG_DATA_HOME).
//   node make-project.mjs [--fx[=KIND,...]] OUT.ovp CUES TRACK[:loop] [TRACK[:loop] ...]
// The cues take the tracks in turn: "25 tone.wav" is 25 cues of one tone; "24 hum.wav:loop
// tone.wav" alternates a looping hum and the tone (GO while another cue sounds).
// --fx puts the five effects on every cue (distortion, chorus, delay, reverb, EQ; fade off),
// the settings the effects panel starts with (the EQ not flat): the long-show soak with effects.
// --fx=chorus,reverb switches on only those.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

const args = process.argv.slice(2);
// --fx=chorus,reverb puts only those on (to find which effect a figure comes from).
const fxArg = args[0]?.startsWith('--fx') ? args[0] : null;
const withEffects = fxArg !== null;
const only = fxArg?.startsWith('--fx=') ? fxArg.slice(5).split(',') : null;
const [out, count, ...trackArgs] = withEffects ? args.slice(1) : args;
if (!out || !(Number(count) > 0) || trackArgs.length === 0) {
  console.error('usage: make-project.mjs [--fx[=KIND,...]] OUT.ovp CUES TRACK[:loop] ...');
  process.exit(2);
}
const dataHome = process.env.XDG_DATA_HOME ?? join(process.env.HOME ?? '', '.local/share');
const cache = join(dataHome, 'com.quillmere.orvane', 'audio-cache');
mkdirSync(cache, { recursive: true });

const tracks = trackArgs.map((arg) => {
  const [file, flag] = arg.split(':');
  const bytes = readFileSync(file);
  const hash = createHash('sha256').update(bytes).digest('hex');
  writeFileSync(join(cache, `${hash}.wav`), bytes);
  const name = basename(file);
  return { name, hash, loop: flag === 'loop', libId: `lib_${name}_${statSync(file).size}` };
});

const effects = {
  fade: { on: false },
  distortion: { on: true, amount: 0.4 },
  chorus: { on: true, depthMs: 6, rateHz: 1.2 },
  delay: { on: true, timeMs: 280, feedback: 0.22 },
  reverb: { on: true, mix: 0.35, size: 0.55 },
  eq: { on: true, lowDb: 3, midDb: -2, highDb: 2 },
};
const timeline = Array.from({ length: Number(count) }, (_, i) => {
  const track = tracks[i % tracks.length];
  const cue = { id: `cue_${i + 1}`, libId: track.libId, name: track.name, loop: track.loop, start: 0, end: null };
  if (!withEffects) return cue;
  const fx = Object.fromEntries(Object.entries(effects).map(([kind, record]) => [kind, { ...record, on: kind !== 'fade' && (!only || only.includes(kind)) }]));
  return { ...cue, fx };
});
const document = {
  app: 'orvane',
  formatVersion: 1,
  name: basename(out).replace(/\.ovp$/i, ''),
  color: '#e8593a',
  savedAt: new Date().toISOString(),
  timeline,
  tracks: tracks.map(({ name, hash }) => ({ originalFileName: name, hash })),
  trackSettings: {},
};
const dir = mkdtempSync(join(tmpdir(), 'kts-project-'));
try {
  writeFileSync(join(dir, 'project.json'), JSON.stringify(document, null, 2));
  rmSync(resolve(out), { force: true });
  mkdirSync(resolve(out, '..'), { recursive: true });
  execFileSync('zip', ['-q', '-0', '-j', resolve(out), join(dir, 'project.json')]);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
console.log(`${out}: ${timeline.length} cues of ${tracks.map((t) => t.name + (t.loop ? ' (loop)' : '')).join(', ')}${withEffects ? `, effects on each: ${only ? only.join(', ') : 'all five'}` : ''}`);
