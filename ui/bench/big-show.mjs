// A show of many cues for the cue screen's benchmarks, written straight in the program's
// formats without driving any screen: one track per cue (short mono WAV, each a tone of its
// own so every track has its own hash), the first one long and looping so it keeps sounding.
//  - `writeCompleteExport` gives a complete export (.ove), which the web build opens;
//  - `writeSavedProject` gives a saved project (.ovp) with its audio in a data directory's
//    audio cache, as the desktop program keeps it.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

const RATE = 8000;

function wav(seconds, frequency, steady) {
  const frames = Math.round(seconds * RATE);
  const bytes = Buffer.alloc(44 + 2 * frames);
  bytes.write('RIFF', 0);
  bytes.writeUInt32LE(36 + 2 * frames, 4);
  bytes.write('WAVEfmt ', 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(RATE, 24);
  bytes.writeUInt32LE(2 * RATE, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36);
  bytes.writeUInt32LE(2 * frames, 40);
  for (let i = 0; i < frames; i++) {
    // A swell, so the waveform has shape; or, for timing a sound's start, the level of the
    // key-to-sound kit's own tone from the first sample.
    const level = steady ? 1 : 0.2 + 0.6 * Math.abs(Math.sin((Math.PI * i) / frames));
    bytes.writeInt16LE(Math.round(32767 * 0.5 * level * Math.sin((2 * Math.PI * frequency * i) / RATE)), 44 + 2 * i);
  }
  return bytes;
}

/** `count` tracks: the first of `firstSeconds` and looping, the others of `seconds`; `steady` tones start at their full level. */
export function bigShow(count = 500, { seconds = 2, firstSeconds = 120, steady = false } = {}) {
  return Array.from({ length: count }, (_, i) => {
    const name = `Deixa ${String(i + 1).padStart(3, '0')}.wav`;
    const bytes = wav(i === 0 ? firstSeconds : seconds, 200 + i, steady);
    return { name, bytes, loop: i === 0, hash: createHash('sha256').update(bytes).digest('hex') };
  });
}

function timeline(tracks) {
  return tracks.map((track, i) => ({
    id: `cue_${i + 1}`,
    libId: `lib_${track.name}_${track.bytes.length}`,
    name: track.name.replace(/\.wav$/, ''),
    loop: track.loop,
    start: 0,
    end: null,
  }));
}

function document(name, tracks, references) {
  return {
    app: 'orvane',
    formatVersion: 1,
    name,
    color: '#e8593a',
    savedAt: new Date().toISOString(),
    timeline: timeline(tracks),
    tracks: references,
    trackSettings: {},
  };
}

// project.json first, every entry stored.
function zip(out, entries) {
  const dir = mkdtempSync(join(tmpdir(), 'ov-big-show-'));
  try {
    for (const [name, bytes] of entries) {
      mkdirSync(join(dir, name, '..'), { recursive: true });
      writeFileSync(join(dir, name), bytes);
    }
    rmSync(resolve(out), { force: true });
    mkdirSync(resolve(out, '..'), { recursive: true });
    execFileSync('zip', ['-q', '-0', '-X', '-D', resolve(out), ...entries.map(([name]) => name)], { cwd: dir });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function writeCompleteExport(out, tracks) {
  const entries = tracks.map((track, i) => [`tracks/${String(i).padStart(3, '0')}.wav`, track.bytes]);
  const references = tracks.map((track, i) => ({ originalFileName: track.name, fileName: entries[i][0] }));
  const manifest = JSON.stringify(document(basename(out).replace(/\.ove$/i, ''), tracks, references), null, 2);
  zip(out, [['project.json', manifest], ...entries]);
}

export function writeSavedProject(out, tracks, dataHome) {
  const cache = join(dataHome, 'com.quillmere.orvane', 'audio-cache');
  mkdirSync(cache, { recursive: true });
  for (const track of tracks) writeFileSync(join(cache, `${track.hash}.wav`), track.bytes);
  const references = tracks.map((track) => ({ originalFileName: track.name, hash: track.hash }));
  zip(out, [['project.json', JSON.stringify(document(basename(out).replace(/\.ovp$/i, ''), tracks, references), null, 2)]]);
}

/** The machine is shared: every figure is printed beside the load of the moment. */
export const loadAverage = () => `load ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`;
