import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { ZipArchive } from '../../src/storage/zip-archive';
import type { ProjectDocument } from '../../src/model/project-document';
import { BINARY, DesktopSession, launch, makeTestHome, waitForExit, type TestHome } from '../helpers/desktop';
import { logOf } from '../helpers/program-files';
import { programOf } from './desktop-processes';
import {
  answerFileDialog,
  click,
  controls,
  createProject,
  fileDialog,
  fill,
  importAudio,
  pageUp,
  skipTour,
  until,
  waitForState,
} from './screens';

const CLOSE_TOOL = join(BINARY, '..', 'x11_close_window');
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** The project file's document, read back as unzip reads it. */
function documentAt(path: string): ProjectDocument {
  return JSON.parse(execFileSync('unzip', ['-p', path, 'project.json'], { encoding: 'utf8' })) as ProjectDocument;
}

async function zipDocumentAt(path: string): Promise<ProjectDocument> {
  const entries = await new ZipArchive().read(new Uint8Array(readFileSync(path)));
  return JSON.parse(new TextDecoder().decode(entries.find((entry) => entry.name === 'project.json')!.data)) as ProjectDocument;
}

let tones = 0;
/** A WAV of its own: each call another pitch, so no two files share their bytes. */
function tone(path: string, seconds = 2): void {
  const frequency = 220 + 55 * tones++;
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `sine=frequency=${frequency}:duration=${seconds}`, path]);
}

function logMessages(home: TestHome, message: string): number {
  const log = logOf(home);
  if (!existsSync(log)) return 0;
  return readFileSync(log, 'utf8')
    .split('\n')
    .filter((line) => line.includes(`"${message}"`)).length;
}

/** Closes the window as the operator does, and waits for the program to be gone. */
async function closeWindow(home: TestHome): Promise<void> {
  execFileSync(CLOSE_TOOL, ['Orvane'], { env: home.env });
  await until(() => programOf(home), (program) => program === null, 10_000);
}

// A tmpfs can be mounted only by root (or in a namespace of one's own).
const canMount = (() => {
  const probe = '/tmp/.orvane-mount-probe';
  mkdirSync(probe, { recursive: true });
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', probe]).status === 0;
  if (mounted) spawnSync('umount', [probe]);
  return mounted;
})();

describe('no edit is lost, no failure shows as saved', () => {
  let home: TestHome;
  let shows: string;
  let audio: string;
  let session: DesktopSession | null = null;
  const mounts: string[] = [];

  beforeEach(() => {
    home = makeTestHome();
    shows = join(home.root, 'Shows');
    audio = join(home.root, 'Audio');
    mkdirSync(shows);
    mkdirSync(audio);
  });
  afterEach(async () => {
    await session?.quit();
    session = null;
    // A window still open would keep the mount busy.
    for (let i = 0; i < 100 && programOf(home); i++) await sleep(50);
    for (const mount of mounts.splice(0)) spawnSync('umount', ['-l', mount]);
    home.remove();
  });

  async function start(args: string[] = []): Promise<DesktopSession> {
    await session?.quit();
    session = await DesktopSession.start(home, args);
    await pageUp(session);
    return session;
  }

  it.skipIf(!canMount)(
    'a full data folder during an import: the save fails with the reason; with room again the next save caches the track, which plays after a reopen',
    async () => {
      // A data folder of 1 MiB: the log, the recent list and one 10 s WAV (about 880 kB) fit, four do not.
      mkdirSync(home.dataDir, { recursive: true });
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', home.dataDir]);
      mounts.push(home.dataDir);
      const names = ['Trovao.wav', 'Chuva.wav', 'Vento.wav', 'Mar.wav'];
      for (const name of names) tone(join(audio, name), 10);
      const ovp = join(shows, 'Tempestade.ovp');
      const s = await start();
      await createProject(s, home, 'Tempestade', ovp);
      await s.waitFor(controls.workScreen);
      await importAudio(s, names.map((name) => join(audio, name)));
      await waitForState(s, (state) => state.library.length === 4 && state.library.every((item) => item.status === 'ready'));
      // The library lists them by name: Chuva, Mar, Trovao, Vento.
      await click(s, controls.addCue(3));
      const failed = await waitForState(s, (state) => state.saveState === 'error' && state.modal !== null, 20_000);
      expect(failed.modal).toContain('No space left on device');
      await click(s, controls.modalConfirm);
      // Every track is still named by the file, the ones the cache took by hash.
      const written = await until(() => documentAt(ovp), (document) => document.timeline.length === 1);
      expect(written.tracks.map((track) => track.originalFileName).sort()).toEqual([...names].sort());
      expect(written.tracks.some((track) => !('hash' in track))).toBe(true);

      execFileSync('mount', ['-o', 'remount,size=64m', home.dataDir]);
      await fill(s, controls.projectName, 'Tempestade, com espaço');
      await waitForState(s, (state) => state.saveState === 'saved');
      const saved = documentAt(ovp);
      expect(saved.tracks.map((track) => track.originalFileName).sort()).toEqual([...names].sort());
      expect(saved.tracks.every((track) => 'hash' in track && /^[0-9a-f]{64}$/.test(track.hash))).toBe(true);

      const again = await start([ovp]);
      const reopened = await waitForState(again, (state) => state.cues.length === 1 && state.library.length === 4);
      expect(reopened.modal).toBeNull();
      expect(reopened.cues.map((cue) => [cue.name, cue.missing])).toEqual([['Vento', false]]);
      await waitForState(again, (state) => state.library.every((item) => item.status === 'ready'));
      // GO: the track the cache took late plays.
      await skipTour(again);
      await click(again, `document.querySelector('.space-btn')`);
      await again.waitFor(`document.querySelector('.cue-item.playing')`);
    },
    120_000,
  );

  it('names of 240 characters and of 130 accented letters are imported, saved, reopened and decoded', async () => {
    const long = `${'Trilha sonora da cena final '.repeat(9).slice(0, 236)}.wav`;
    const accented = `${'Canção de ninar à beira-mar, ó São João, última ação '.repeat(3).slice(0, 126)}.wav`;
    expect(long.length).toBe(240);
    expect(accented.length).toBe(130);
    expect(Buffer.byteLength(accented)).toBeLessThanOrEqual(255);
    for (const name of [long, accented]) tone(join(audio, name));
    const ovp = join(shows, 'Nomes.ovp');
    const s = await start();
    await createProject(s, home, 'Nomes', ovp);
    await s.waitFor(controls.workScreen);
    await importAudio(s, [join(audio, long), join(audio, accented)]);
    await waitForState(s, (state) => state.library.length === 2 && state.library.every((item) => item.status === 'ready'));
    await click(s, controls.addCue(0));
    await click(s, controls.addCue(1));
    await waitForState(s, (state) => state.saveState === 'saved' && state.cues.length === 2);
    const cached = readdirSync(join(home.dataDir, 'audio-cache'));
    expect(cached).toHaveLength(2);
    for (const name of cached) expect(Buffer.byteLength(name)).toBeLessThanOrEqual(255);
    const written = await zipDocumentAt(ovp);
    expect(written.tracks.map((track) => track.originalFileName).sort()).toEqual([long, accented].sort());
    expect(written.tracks.every((track) => 'hash' in track)).toBe(true);

    const again = await start([ovp]);
    const reopened = await waitForState(
      again,
      (state) => state.cues.length === 2 && state.library.length === 2 && state.library.every((item) => item.status === 'ready'),
    );
    expect(reopened.modal).toBeNull();
    expect(reopened.cues.every((cue) => !cue.missing)).toBe(true);
  }, 90_000);

  it('a project file made read-only is not replaced: the save fails and the file stays as it was', async () => {
    const ovp = join(shows, 'Somente leitura.ovp');
    const s = await start();
    await createProject(s, home, 'Somente leitura', ovp);
    await until(() => existsSync(ovp), Boolean, 30_000);
    await waitForState(s, (state) => state.saveState === 'saved');
    chmodSync(ovp, 0o444);
    const before = readFileSync(ovp);
    const inode = statSync(ovp).ino;
    await fill(s, controls.projectName, 'Editado');
    const failed = await waitForState(s, (state) => state.saveState === 'error' && state.modal !== null);
    expect(failed.modal).toContain('read-only');
    expect(readFileSync(ovp).equals(before)).toBe(true);
    expect(statSync(ovp).ino).toBe(inode);
    expect(statSync(ovp).mode & 0o777).toBe(0o444);
  }, 60_000);

  it('a name typed without its extension gets it; an existing file of that name is replaced only once the dialog asked', async () => {
    const s = await start();
    await createProject(s, home, 'Sem extensao', join(shows, 'Sem extensao'));
    await until(() => existsSync(join(shows, 'Sem extensao.ovp')), Boolean, 30_000);
    expect(readdirSync(shows)).toEqual(['Sem extensao.ovp']);
    await waitForState(s, (state) => state.saveState === 'saved');

    // The same name again: the dialog comes back with the full name, and its own question follows.
    await s.execute(`document.querySelectorAll('.main-menu-popover').length || ${controls.menuButton}.click()`);
    await click(s, `document.querySelectorAll('.main-menu-popover > .btn')[0]`);
    await s.waitFor(controls.startScreen);
    await click(s, controls.newProjectOnStart);
    await fill(s, controls.newProjectName, 'Outro');
    await click(s, controls.newProjectCreate);
    await answerFileDialog(home, 'Salvar', join(shows, 'Sem extensao'), { comesBack: true });
    await sleep(1000);
    const shownAgain = await fileDialog(home, 'Salvar');
    expect(shownAgain).not.toBe('');
    // Not replaced yet: it is still the first project.
    expect(documentAt(join(shows, 'Sem extensao.ovp')).name).toBe('Sem extensao');
    // Save on the full name, then the dialog's own "replace" question.
    execFileSync('xdotool', ['windowfocus', '--sync', shownAgain, 'key', 'Return'], { env: home.env });
    await sleep(800);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'alt+r'], { env: home.env });
    await until(() => documentAt(join(shows, 'Sem extensao.ovp')).name, (name) => name === 'Outro', 20_000);
    expect(readdirSync(shows)).toEqual(['Sem extensao.ovp']);
  }, 90_000);

  it('a double Create makes one project, and a double click on a recent entry opens it once', async () => {
    const ovp = join(shows, 'Uma vez.ovp');
    const s = await start();
    await click(s, controls.newProjectOnStart);
    await fill(s, controls.newProjectName, 'Uma vez');
    await s.execute(`const b = ${controls.newProjectCreate}; b.click(); b.click();
      document.getElementById('newProjectNameInput')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`);
    await answerFileDialog(home, 'Salvar', ovp);
    await until(() => existsSync(ovp), Boolean, 30_000);
    await s.waitFor(controls.workScreen);
    await sleep(1500);
    expect(logMessages(home, 'Novo projeto criado')).toBe(1);
    expect(readdirSync(shows)).toEqual(['Uma vez.ovp']);

    const again = await start();
    await again.waitFor(`document.querySelector('.recent-project-item')`);
    await again.execute(`const row = document.querySelector('.recent-project-item'); row.click(); row.click(); row.click();`);
    await again.waitFor(controls.workScreen);
    await sleep(1000);
    expect(logMessages(home, 'Projeto carregado')).toBe(1);
  }, 90_000);

  // What each stage leaves for the close to write, and what the file must then hold.
  const closeStages: {
    stage: string;
    act: (s: DesktopSession, ovp: string, home: TestHome) => Promise<void>;
    check: (d: ProjectDocument) => void;
  }[] = [
    {
      stage: 'an edit whose autosave waits on its timer',
      act: async (s) => {
        await fill(s, controls.projectName, 'Fechado no timer');
      },
      check: (d) => expect(d.name).toBe('Fechado no timer'),
    },
    {
      stage: "an import's first write, its tracks still decoding",
      act: async (s) => {
        await importAudio(s, ['A.wav', 'B.wav', 'C.wav'].map((name) => join(audio, name)));
        await s.waitFor(`document.querySelectorAll('.library-item').length === 3`);
      },
      check: (d) => expect(d.tracks.map((track) => track.originalFileName)).toEqual(['A.wav', 'B.wav', 'C.wav']),
    },
    {
      stage: 'an edit and at once an open of another project',
      act: async (s, ovp, home) => {
        const other = ovp.replace('Fechar', 'Outro');
        copyFileSync(ovp, other);
        await fill(s, controls.projectName, 'Editado antes de abrir');
        // Handed over by a second launch, as a file manager does.
        await waitForExit(launch(home, [other]));
      },
      check: (d) => expect(d.name).toBe('Editado antes de abrir'),
    },
  ];

  it.each(closeStages)('closing the window during $stage keeps every edit in the file', async ({ act, check }) => {
    for (const name of ['A.wav', 'B.wav', 'C.wav']) tone(join(audio, name), 20);
    const ovp = join(shows, 'Fechar.ovp');
    const s = await start();
    await createProject(s, home, 'Fechar', ovp);
    await until(() => existsSync(ovp), Boolean, 30_000);
    await waitForState(s, (state) => state.saveState === 'saved');
    await act(s, ovp, home);
    await closeWindow(home);
    check(documentAt(ovp));
  }, 60_000);
});
