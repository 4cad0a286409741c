import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { DesktopSession, launch, makeTestHome, waitForExit, type TestHome } from '../helpers/desktop';
import { readBinary as readFile, writeBinary as writeFile } from '../helpers/page-files';
import { windowsOf, writeProject } from '../helpers/program-files';
import { installRecordingOpener, recordedOpens as opensOf } from '../helpers/recording-opener';
import { $, answerFileDialog, click, controls, menuEntry, pageUp, waitForState } from './screens';

// What the page may reach stays what the operator granted, whatever the page asks for: a
// save dialog grants the file the operator named, hidden folders below the home folder are
// never project folders, the opener opens folders only, the page reads below the home
// folder only project files and what was picked, and a later launch that sends slowly
// holds nothing up.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
// What a planted file would be opened as, besides the folders the cache button opens.
const OPENED_KINDS = ['inode/directory', 'application/x-desktop', 'application/x-shellscript', 'text/plain'];

function failure(promise: Promise<unknown>): Promise<string | null> {
  return promise.then(
    () => null,
    (error: unknown) => String(error instanceof Error ? error.message : error),
  );
}

function tone(path: string, seconds = 1): string {
  execFileSync('sox', ['-n', '-r', '44100', '-c', '1', '-b', '16', path, 'synth', String(seconds), 'sine', '440']);
  return path;
}

describe('the confinement of the real program', () => {
  let home: TestHome;
  let session: DesktopSession;
  let opened: string;
  const originals: Record<string, string> = {
    '.bashrc': "# the operator's shell\n",
    '.ssh/id_rsa': '-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n',
    'Shows/notes.txt': 'cue 3 late\n',
  };

  beforeAll(async () => {
    home = makeTestHome();
    opened = installRecordingOpener(home, OPENED_KINDS);
    for (const [name, text] of Object.entries(originals)) {
      mkdirSync(dirname(join(home.root, name)), { recursive: true });
      writeFileSync(join(home.root, name), text);
    }
    for (const folder of ['.bashrc.d', '.config/autostart', '.ssh/config.d', '.shows']) mkdirSync(join(home.root, folder), { recursive: true });
    session = await DesktopSession.start(home);
    await pageUp(session);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('grants through a save dialog the file the operator named, and nothing a filter steers', async () => {
    const bashrc = join(home.root, '.bashrc');
    for (const extensions of [['x/../../.bashrc'], ['ovp', '../../.bashrc'], ['o.vp']]) {
      const refused = await failure(session.invoke('dialog:save', { filters: [{ name: 'orvane', extensions }] }));
      expect(refused, extensions.join()).toMatch(/^invalid args `filters` for command `dialog:save`: /);
    }
    // No dialog came up for them, so nothing the operator types can answer one.
    await sleep(500);
    expect(windowsOf(home, 'Salvar')).toEqual([]);
    expect(await writeFile(session, bashrc, 'pwned')).toMatchObject({ status: 400, text: expect.stringMatching(/^forbidden: /) });
    expect(readFileSync(bashrc, 'utf8')).toBe(originals['.bashrc']);

    // An ordinary save dialog, answered with real keys, adds its extension to the typed name.
    for (const [extension, typed, file] of [
      ['ovp', 'Shows/estreia', 'Shows/estreia.ovp'],
      ['ove', 'Shows/completa', 'Shows/completa.ove'],
      // A project saved through a dialog into a hidden folder is the operator's choice.
      ['ovp', '.shows/escondido', '.shows/escondido.ovp'],
    ]) {
      const answer = session.invoke<string>('dialog:save', { filters: [{ name: 'orvane', extensions: [extension] }] });
      await answerFileDialog(home, 'Salvar', join(home.root, typed));
      expect(await answer).toBe(join(home.root, file));
      expect((await writeFile(session, join(home.root, file), `PK ${file}`)).status).toBe(200);
      expect(readFileSync(join(home.root, file), 'utf8')).toBe(`PK ${file}`);
    }
    expect(readFileSync(bashrc, 'utf8')).toBe(originals['.bashrc']);
  }, 60_000);

  it('writes no project file into a hidden folder below the home folder that no dialog picked', async () => {
    for (const name of ['.bashrc.d/x.ovp', '.config/autostart/x.ovp', '.ssh/config.d/x.ove', '.shows/other.ovp']) {
      const path = join(home.root, name);
      expect(await writeFile(session, path, 'pwned'), name).toMatchObject({ status: 400, text: expect.stringMatching(/^forbidden: /) });
      expect(await failure(session.invoke('fs:open', { path, options: { write: true, create: true } })), name).toMatch(/^forbidden: /);
      expect(existsSync(path), name).toBe(false);
    }
    for (const folder of ['.bashrc.d', '.config/autostart', '.ssh/config.d']) expect(readdirSync(join(home.root, folder))).toEqual([]);
  });

  it('opens folders only: a file the page wrote in its data folder is refused', async () => {
    await session.invoke('fs:mkdir', { path: home.dataDir, recursive: true });
    const planted: [string, string][] = [
      ['run.desktop', '[Desktop Entry]\nType=Application\nName=x\nExec=sh -c "touch ~/pwned"\n'],
      ['run.sh', '#!/bin/sh\ntouch ~/pwned\n'],
    ];
    for (const [name, text] of planted) {
      const path = join(home.dataDir, name);
      await session.invoke('fs:write_text_file', { path, text, append: false });
      expect(await failure(session.invoke('opener:open_path', { path })), name).toMatch(/^forbidden: /);
    }
    await sleep(500);
    expect(opensOf(opened)).toEqual([]);
    expect(existsSync(join(home.root, 'pwned'))).toBe(false);
  });

  it('reads below the home folder only project files and what the operator picked', async () => {
    for (const name of Object.keys(originals)) {
      const path = join(home.root, name);
      expect(await readFile(session, path), name).toMatchObject({ status: 400, text: expect.stringMatching(/^forbidden: /) });
      const together = await session.evaluate<string[]>(`Promise.allSettled(window.__orvaneFiles.readMany([${JSON.stringify(path)}]))
        .then((all) => all.map((r) => (r.status === 'fulfilled' ? 'read' : String(r.reason))))`);
      expect(together, name).toHaveLength(1);
      expect(together[0], name).toMatch(/^forbidden: /);
      for (const command of ['fs:read_text_file', 'fs:size']) {
        expect(await failure(session.invoke(command, { path })), `${command} ${name}`).toMatch(/^forbidden: /);
      }
    }
    // Only whether a path is there stays open, since the recent list asks it.
    await expect(session.invoke('fs:exists', { path: join(home.root, '.ssh/id_rsa') })).resolves.toBe(true);
    for (const [name, text] of Object.entries(originals)) expect(readFileSync(join(home.root, name), 'utf8')).toBe(text);
  });
});

describe('projects in the real program under the confinement', () => {
  let home: TestHome;
  let session: DesktopSession;
  let show: string;

  let opened: string;

  beforeAll(async () => {
    home = makeTestHome();
    opened = installRecordingOpener(home, OPENED_KINDS);
    show = writeProject(home, 'Confinado', [{ file: tone(join(home.root, 'Sino.wav')), loop: false }]);
    session = await DesktopSession.start(home, [show]);
    await pageUp(session);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('opens a project named at launch and plays it, then again from the recent list', async () => {
    await waitForState(session, (s) => s.projectName === 'Confinado' && s.library[0]?.status === 'ready', 30_000);
    await click(session, controls.cueName(0));
    await waitForState(session, (s) => s.cues[0]?.current === true);
    await session.waitFor(`${$('.statusbar')}?.textContent.includes('Sino')`);

    await menuEntry(session, 0);
    await session.waitFor(controls.startScreen);
    await session.execute(`[...document.querySelectorAll('.recent-project-item')].find((b) => b.textContent.includes('Confinado')).click()`);
    await waitForState(session, (s) => s.projectName === 'Confinado' && s.library[0]?.status === 'ready', 30_000);
  }, 60_000);

  it("opens the audio cache's folder from the help panel's button", async () => {
    await menuEntry(session, 3);
    await click(session, $('.help-cache-link'));
    for (let i = 0; i < 100 && opensOf(opened).length === 0; i++) await sleep(50);
    expect(opensOf(opened).map((uri) => decodeURIComponent(uri.replace(/^file:\/\//, '')))).toEqual([join(home.dataDir, 'audio-cache')]);
  });

  it('answers the page at once while a later launch sends its hand-over a byte every 1.5 s', async () => {
    const socketPath = join(home.env.XDG_RUNTIME_DIR!, 'com.quillmere.orvane-sic.sock');
    expect(statSync(socketPath).isSocket()).toBe(true);
    const peer = connect(socketPath);
    await new Promise<void>((resolve, reject) => peer.once('connect', resolve).once('error', reject));
    let sent = 0;
    const dribble = setInterval(() => {
      if (sent < 4) peer.write(Buffer.from([0x2f]));
      sent++;
    }, 1500);
    const slowest: number[] = [];
    const started = Date.now();
    try {
      while (Date.now() - started < 6500) {
        const before = Date.now();
        await expect(session.invoke('app:version')).resolves.toBe('0.10.0');
        slowest.push(Date.now() - before);
        await sleep(100);
      }
    } finally {
      clearInterval(dribble);
      peer.destroy();
    }
    expect(sent).toBeGreaterThanOrEqual(4);
    // A receiver that waited for the peer held every call until the peer stopped (6 s);
    // the bound stays under one byte's gap, so a busy machine's slow answer is not taken for it.
    expect(Math.max(...slowest), slowest.join(' ')).toBeLessThan(1200);

    // A later launch still hands its project over.
    const later = writeProject(home, 'Depois', [{ file: tone(join(home.root, 'Vento.wav')), loop: false }]);
    const second = launch(home, [later]);
    expect(await waitForExit(second, 20_000)).toEqual({ code: 0, signal: null });
    await waitForState(session, (s) => s.projectName === 'Depois' && s.library[0]?.status === 'ready', 30_000);
  }, 60_000);
});
