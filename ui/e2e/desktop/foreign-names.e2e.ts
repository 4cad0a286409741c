import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { BINARY, makeTestHome, programEnv, type TestHome } from '../helpers/desktop';
import { pressKey, waitForLog, writeProject } from '../helpers/program-files';
import { isRunning } from './desktop-processes';
import { failedOpens, until } from './screens';

// A project named in Latin-1 ("Coração.ovp" from a ZIP made elsewhere) on the command line
// and from a later launch: the program stays up and says which file it could not open,
// named as the system shows it. Node passes arguments as UTF-8 only, so a shell passes
// the name's own bytes.

const LATIN1_NAME = 'Cora\\0347\\0343o.ovp';
const SHOWN = 'Cora\uFFFD\uFFFDo.ovp';

function launchWithLatin1(home: TestHome): ChildProcess {
  return spawn('/bin/sh', ['-c', `exec "$0" "$(printf '%b' "$1")"`, BINARY, `${home.root}/${LATIN1_NAME}`], {
    env: programEnv(home),
    stdio: 'ignore',
  });
}

describe('the real program given a project named in another encoding', () => {
  let home: TestHome;
  let first: ChildProcess;

  beforeAll(() => {
    home = makeTestHome();
    const utf8 = writeProject(home, 'Coração', []);
    renameSync(utf8, Buffer.concat([Buffer.from(`${home.root}/Cora`), Buffer.from([0xe7, 0xe3]), Buffer.from('o.ovp')]));
    expect(existsSync(utf8)).toBe(false);
  });
  afterAll(async () => {
    if (first?.pid && isRunning(first.pid)) first.kill('SIGTERM');
    await until(() => !first?.pid || !isRunning(first.pid), Boolean).catch(() => {});
    home?.remove();
  });

  it('stays up and names the file it could not open, from the command line and from a later launch', async () => {
    first = launchWithLatin1(home);
    await waitForLog(home, 'Aplicativo iniciado');
    await until(() => failedOpens(home), (paths) => paths.length === 1, 30_000);
    expect(failedOpens(home)).toEqual([join(home.root, SHOWN)]);
    // The alert that says so holds the next open back until it is answered.
    await new Promise((r) => setTimeout(r, 500));
    pressKey(home, 'Return');

    const later = launchWithLatin1(home);
    const exit = await new Promise<number | null>((resolve) => later.on('exit', resolve));
    expect(exit).toBe(0);
    await until(() => failedOpens(home), (paths) => paths.length === 2, 30_000);
    expect(failedOpens(home)[1]).toBe(join(home.root, SHOWN));
    expect(isRunning(first.pid!)).toBe(true);
  });
});
