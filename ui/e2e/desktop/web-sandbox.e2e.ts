import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { programOf, webProcessesOf } from './desktop-processes';

// The web process runs in a sandbox of its own: a fault in a decoder reached by a hostile
// audio file finds none of the operator's files there, while the page still gets whole
// files through the program.

describe('the sandbox of the real program\u2019s web process', () => {
  let home: TestHome;
  let session: DesktopSession;
  let project: string;

  beforeAll(async () => {
    home = makeTestHome();
    project = join(home.root, 'Segredo.ovp');
    writeFileSync(project, 'o texto do operador');
    session = await DesktopSession.start(home);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('sees no file of the home folder, while the page reads a project through the program', async () => {
    const program = programOf(home);
    expect(program).not.toBeNull();
    const web = webProcessesOf(home);
    expect(web.length).toBeGreaterThan(0);
    for (const pid of web) {
      // Its own mounts, in which the operator's files are not there at all.
      expect(readlinkSync(`/proc/${pid}/ns/mnt`)).not.toBe(readlinkSync(`/proc/${program!.pid}/ns/mnt`));
      expect(existsSync(`/proc/${pid}/root${project}`)).toBe(false);
    }
    expect(existsSync(`/proc/${program!.pid}/root${project}`)).toBe(true);

    const seen = await session.evaluate<{ fetched: string; channel: string }>(`(async () => {
      const fetched = await fetch(${JSON.stringify(`file://${project}`)}).then((r) => r.text(), (e) => 'refused: ' + e);
      const bytes = await window.__orvaneFiles.read(${JSON.stringify(project)});
      return { fetched, channel: new TextDecoder().decode(bytes) };
    })()`);
    expect(seen.fetched).toMatch(/^refused: /);
    expect(seen.channel).toBe('o texto do operador');
  });
});
