import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { ZipArchive } from '../../src/storage/zip-archive';
import type { CachedTrackReference, ProjectDocument } from '../../src/model/project-document';
import { BINARY, DesktopSession, launch, makeTestHome, waitForExit, type TestHome } from '../helpers/desktop';
import { programOf } from './desktop-processes';
import { answerFileDialog, click, controls, createProject, fill, importAudio, menuEntry, pageUp, waitForState, until } from './screens';

const CLOSE_TOOL = join(BINARY, '..', 'x11_close_window');
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function documentAt(path: string): Promise<ProjectDocument> {
  const entries = await new ZipArchive().read(new Uint8Array(readFileSync(path)));
  const manifest = entries.find((entry) => entry.name === 'project.json')!;
  return JSON.parse(new TextDecoder().decode(manifest.data)) as ProjectDocument;
}

async function started(home: TestHome, args: string[] = []): Promise<DesktopSession> {
  const session = await DesktopSession.start(home, args);
  await pageUp(session);
  return session;
}

// One show carried through several runs of the real program, each with its own session.
describe('projects in the real program', () => {
  let home: TestHome;
  let audio: string;
  let shows: string;
  let cacheDir: string;
  const names = ['Chuva.wav', 'Sino.mp3', 'Vento.flac'];
  let ovp: string;
  let session: DesktopSession | null = null;
  /** The tracks' hashes as the first run wrote them. */
  let hashes: string[] = [];

  beforeAll(() => {
    home = makeTestHome();
    // GTK's file chooser would otherwise try to reach dconf through a session bus there is not.
    home.env.GSETTINGS_BACKEND = 'memory';
    audio = join(home.root, 'Audio');
    shows = join(home.root, 'Shows');
    cacheDir = join(home.dataDir, 'audio-cache');
    mkdirSync(audio);
    mkdirSync(shows);
    names.forEach((name, i) => {
      execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', `sine=frequency=${330 + 110 * i}:duration=${2 + i}`, join(audio, name)]);
    });
    ovp = join(shows, 'Hamlet.ovp');
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  async function restart(args: string[] = []): Promise<DesktopSession> {
    await session?.quit();
    session = await started(home, args);
    return session;
  }

  it('a project built in one run opens again in the next with its cue list, library and settings', async () => {
    const s = await restart();
    await createProject(s, home, 'Hamlet', ovp);
    await until(() => existsSync(ovp), Boolean);
    await s.waitFor(controls.workScreen);

    // Three real files decode and show their lengths; importing them again adds nothing.
    await importAudio(s, names.map((name) => join(audio, name)));
    await waitForState(s, (state) => state.library.length === 3 && state.library.every((item) => item.status === 'ready'));
    await until(() => readdirSync(cacheDir).length, (count) => count === 3);
    await importAudio(s, names.map((name) => join(audio, name)));
    await sleep(500);
    expect((await waitForState(s, () => true)).library).toHaveLength(3);
    expect(readdirSync(cacheDir)).toHaveLength(3);

    for (let i = 0; i < 3; i++) await click(s, controls.addCue(i));
    await click(s, controls.cueLoop(2));
    await fill(s, controls.projectName, 'Hamlet, ato I');
    await waitForState(s, (state) => state.cues.length === 3 && state.saveState === 'saved');
    const written = await until(() => documentAt(ovp), (document) => document.name === 'Hamlet, ato I' && document.timeline.length === 3);
    expect(written.tracks.map((track) => track.originalFileName)).toEqual(names);
    // Each track written once to the cache, under its readable name and the start of its hash.
    hashes = (written.tracks as CachedTrackReference[]).map((track) => track.hash);
    expect(readdirSync(cacheDir).sort()).toEqual(
      names.map((name, i) => `${name.slice(0, name.lastIndexOf('.'))} [${hashes[i].slice(0, 12)}]${name.slice(name.lastIndexOf('.'))}`).sort(),
    );

    const again = await restart([ovp]);
    const reopened = await waitForState(again, (state) => state.cues.length === 3 && state.library.every((item) => item.status === 'ready'));
    expect(reopened.projectName).toBe('Hamlet, ato I');
    expect(reopened.saveState).toBe('idle');
    expect(reopened.library.map((item) => item.name)).toEqual(['Chuva', 'Sino', 'Vento']);
    expect(reopened.cues.map((cue) => [cue.name, cue.loop, cue.missing])).toEqual([
      ['Chuva', false, false],
      ['Sino', false, false],
      ['Vento', true, false],
    ]);
  });

  it('its complete export, handed over by a later launch, is confirmed and becomes a new saved project with every track', async () => {
    const s = session!;
    const ove = join(shows, 'Hamlet.ove');
    await menuEntry(s, 1);
    await answerFileDialog(home, 'Salvar', ove);
    await until(() => existsSync(ove), Boolean);
    await s.waitFor(`!${controls.progressStrip}`);
    // Whole and sound to a reader nobody here wrote, CRCs included.
    const tested = execFileSync('unzip', ['-t', ove], { encoding: 'utf8' });
    expect(tested).toContain('No errors detected');
    expect(tested).toMatch(/testing: tracks\/002\.flac/);

    const later = launch(home, [ove]);
    expect(await waitForExit(later)).toEqual({ code: 0, signal: null });
    const asked = await waitForState(s, (state) => state.modal !== null);
    expect(asked.modal).toMatch(/\.ove/);
    await click(s, controls.modalConfirm);
    // Typed through the keyboard: ASCII, as a keymap may lack the accented letters.
    const copy = join(shows, 'Hamlet (copia).ovp');
    await answerFileDialog(home, 'Salvar', copy);
    await until(() => existsSync(copy), Boolean);
    const imported = await waitForState(s, (state) => state.saveState === 'saved' && state.cues.length === 3);
    expect(imported.cues.map((cue) => cue.name)).toEqual(['Chuva', 'Sino', 'Vento']);
    const document = await documentAt(copy);
    expect(document.name).toBe('Hamlet, ato I');
    const copied = (document.tracks as CachedTrackReference[]).map((track) => [track.originalFileName, track.hash]);
    expect(copied).toEqual(names.map((name, i) => [name, hashes[i]]));
    // The same audio: the cache still holds one file per track.
    expect(readdirSync(cacheDir)).toHaveLength(3);
  });

  it('a saved project whose cache file was removed opens with that track listed as missing', async () => {
    const vento = readdirSync(cacheDir).find((name) => name.startsWith('Vento'))!;
    rmSync(join(cacheDir, vento));
    const s = await restart([ovp]);
    const opened = await waitForState(s, (state) => state.modal !== null && state.cues.length === 3);
    expect(opened.modal).toContain('Vento.flac');
    expect(opened.library.map((item) => item.name)).toEqual(['Chuva', 'Sino']);
    expect(opened.cues.map((cue) => cue.missing)).toEqual([false, false, true]);
    await click(s, controls.modalConfirm);

    // An edit keeps the reference of the missing track in the file.
    await fill(s, controls.projectName, 'Hamlet, sem vento');
    const written = await until(() => documentAt(ovp), (document) => document.name === 'Hamlet, sem vento');
    expect(written.tracks.map((track) => track.originalFileName)).toEqual(names);
  });

  it('closing the window within 500 ms of an edit still leaves the edit in the file', async () => {
    const s = await restart([ovp]);
    await waitForState(s, (state) => state.cues.length === 3);
    await fill(s, controls.projectName, 'Hamlet, fechado depressa');
    execFileSync(CLOSE_TOOL, ['Orvane'], { env: home.env });
    await until(() => programOf(home), (program) => program === null, 10_000);
    expect((await documentAt(ovp)).name).toBe('Hamlet, fechado depressa');
  });
});
