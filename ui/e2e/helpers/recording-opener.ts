import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { TestHome } from './desktop';

/**
 * A stand-in for the desktop's default programs of the given kinds (scheme handlers, MIME
 * types): every launch is written to a file of the home, whose path this answers.
 */
export function installRecordingOpener(home: TestHome, kinds: string[]): string {
  const log = join(home.root, 'opened.txt');
  const script = join(home.root, 'bin/record-open');
  mkdirSync(dirname(script), { recursive: true });
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home.env.XDG_DATA_HOME!, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'orvane-test-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nNoDisplay=true\nMimeType=${kinds.join(';')};\n`,
  );
  mkdirSync(home.env.XDG_CONFIG_HOME!, { recursive: true });
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME!, 'mimeapps.list'),
    `[Default Applications]\n${kinds.map((k) => `${k}=orvane-test-recorder.desktop`).join('\n')}\n`,
  );
  return log;
}

/** What the stand-in was asked to open so far, in order. */
export function recordedOpens(log: string): string[] {
  return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
}
