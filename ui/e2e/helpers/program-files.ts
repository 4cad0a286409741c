import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { processesOfHome } from '../desktop/desktop-processes';
import type { TestHome } from './desktop';

// For tests that run the program as an operator starts it (no WebDriver): a project file in
// the program's own format, the program's log, and keys pressed through the X server.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export interface TrackSpec {
  file: string;
  loop: boolean;
  /** Cue fields beyond the defaults (trims, effects). */
  cue?: Record<string, unknown>;
}

/** A project file naming the tracks, whose audio waits in the program's audio cache. */
export function writeProject(home: TestHome, name: string, tracks: TrackSpec[]): string {
  const cache = join(home.dataDir, 'audio-cache');
  mkdirSync(cache, { recursive: true });
  const timeline = tracks.map((track, i) => {
    const bytes = readFileSync(track.file);
    const hash = createHash('sha256').update(bytes).digest('hex');
    writeFileSync(join(cache, `${hash}.wav`), bytes);
    const fileName = track.file.split('/').pop()!;
    return {
      cue: { id: `cue_${i + 1}`, libId: `lib_${fileName}_${statSync(track.file).size}`, name: fileName, loop: track.loop, start: 0, end: null, ...track.cue },
      track: { originalFileName: fileName, hash },
    };
  });
  const dir = join(home.root, 'project');
  mkdirSync(dir, { recursive: true });
  const document = {
    app: 'orvane',
    formatVersion: 1,
    name,
    color: '#e8593a',
    savedAt: new Date().toISOString(),
    timeline: timeline.map((t) => t.cue),
    tracks: timeline.map((t) => t.track),
    trackSettings: {},
  };
  writeFileSync(join(dir, 'project.json'), JSON.stringify(document));
  const path = join(home.root, `${name}.ovp`);
  execFileSync('zip', ['-q', '-0', '-j', path, join(dir, 'project.json')]);
  return path;
}

export const logOf = (home: TestHome) => join(home.dataDir, 'logs', 'app.log');

export interface LogEntry {
  message: string;
  context?: Record<string, unknown>;
}

/** The program's log so far, entry by entry. */
export function logEntries(home: TestHome): LogEntry[] {
  if (!existsSync(logOf(home))) return [];
  return readFileSync(logOf(home), 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line) as LogEntry);
}

/** Waits for a line of the program's log that holds `message`; answers that line. */
export async function waitForLog(home: TestHome, message: string, timeoutMs = 30_000): Promise<string> {
  const log = logOf(home);
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const line = existsSync(log) ? readFileSync(log, 'utf8').split('\n').find((l) => l.includes(message)) : undefined;
    if (line) return line;
    await sleep(50);
  }
  throw new Error(`no "${message}" in the program's log`);
}

/**
 * The visible windows titled `title` of the programs running for the test home (a build of
 * the program, its WebDriver launch or a package's), found by process, so a window another
 * home's program left on the display is never taken for its own.
 */
export function windowsOf(home: TestHome, title: string): string[] {
  return processesOfHome(home).flatMap((pid) => searchWindows(home, ['--all', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`]));
}

/**
 * The windows `xdotool search` finds. A window that goes away while the search walks the
 * window tree (a dialog closing, a tooltip) ends it with an X error on its standard error;
 * the tree is then walked again. Any other error fails the test with xdotool's own words.
 */
function searchWindows(home: TestHome, args: string[]): string[] {
  for (let attempt = 0; ; attempt++) {
    const found = spawnSync('xdotool', ['search', ...args], { env: home.env, encoding: 'utf8' });
    // Nothing found: status 1 and nothing said.
    if (found.status === 0 || (found.status === 1 && found.stderr === '')) return found.stdout.split('\n').filter(Boolean);
    if (!/BadWindow/.test(found.stderr) || attempt === 4) throw new Error(`xdotool search ${args.join(' ')}: ${found.error ?? found.stderr}`);
  }
}

/** The program's main window on the X server. */
export function programWindow(home: TestHome): string {
  const [window] = windowsOf(home, 'Orvane');
  if (!window) throw new Error('the program has no window "Orvane" on the display');
  return window;
}

/** A key pressed in the program's window through the X server, as the operator presses it; answers when. */
export function pressKey(home: TestHome, key: string): number {
  const window = programWindow(home);
  const at = Date.now();
  execFileSync('xdotool', ['windowfocus', '--sync', window, 'key', '--clearmodifiers', key], { env: home.env });
  return at;
}
