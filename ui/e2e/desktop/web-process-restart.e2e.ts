import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { logEntries, pressKey } from '../helpers/program-files';
import { isRunning, programOf, webProcessesOf } from './desktop-processes';
import { click, controls, createProject, fill, importAudio, pageUp, skipTour, until, waitForState } from './screens';

// The web process that draws the window ends under a playing cue (a crash, the memory
// killer): the window comes back on the open project, and a second end within a minute
// shows a page that says so instead of a loop of restarts. The WebDriver session ends
// with the first web process, so what follows is read from the program's own log.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('the real program when its web process ends', () => {
  let home: TestHome;
  let session: DesktopSession;
  let program: number;
  let project: string;

  const log = () => logEntries(home);
  const starts = () => log().filter((entry) => entry.message === 'Aplicativo iniciado').length;
  // The page's own web process: of those of the program, the one holding the most memory.
  const pageProcess = () => {
    const rss = (pid: number) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
    return webProcessesOf(home).sort((a, b) => rss(b) - rss(a))[0];
  };
  // The entries after the page's latest start, once that start has reopened a project.
  const comeBack = (after: number) =>
    until(
      () => log().slice(after),
      (entries) => entries.some((e) => e.message === 'Tela reiniciada') && entries.some((e) => e.message === 'Projeto carregado'),
    );

  beforeAll(async () => {
    home = makeTestHome();
    project = join(home.root, 'Ensaio.ovp');
    const tone = join(home.root, 'Longo.wav');
    execFileSync('sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', tone, 'synth', '30', 'sine', '440', 'vol', '0.3']);
    session = await DesktopSession.start(home);
    program = programOf(home)!.pid;
    await pageUp(session);
    await createProject(session, home, 'Ensaio', project);
    await session.waitFor(controls.workScreen);
    await skipTour(session);
    await importAudio(session, [tone]);
    await waitForState(session, (s) => s.library.length === 1 && s.library[0].status === 'ready');
    await click(session, controls.addCue(0));
    await click(session, controls.addCue(0));
    await fill(session, controls.projectName, 'Ensaio geral');
    await waitForState(session, (s) => s.cues.length === 2 && s.saveState === 'saved');
    await until(() => existsSync(project) && readFileSync(project).includes('Ensaio geral'), Boolean);
  });
  afterAll(async () => {
    await session?.quit().catch(() => {});
    if (program && isRunning(program)) process.kill(program, 'SIGTERM');
    await until(() => !program || !isRunning(program), Boolean).catch(() => {});
    home?.remove();
  });

  it('comes back on the open project with every edit, and says so once', async () => {
    await click(session, controls.cueName(0));
    await session.waitFor(`document.querySelector('.cue-item.playing')`);
    const before = log().length;
    const killedAt = Date.now();
    process.kill(pageProcess(), 'SIGKILL');
    const entries = await comeBack(before);
    console.log(`back on the project ${((Date.now() - killedAt) / 1000).toFixed(1)} s after the kill`);
    expect(entries.find((e) => e.message === 'Tela reiniciada')?.context).toEqual({ reopened: project });
    expect(entries.find((e) => e.message === 'Projeto carregado')?.context).toMatchObject({ name: 'Ensaio geral', cues: 2, tracks: 1, missing: 0 });
    expect(isRunning(program)).toBe(true);
  });

  it('shows a page with a button to try again when it ends again within a minute', async () => {
    const started = starts();
    await sleep(1000);
    process.kill(pageProcess(), 'SIGKILL');
    // No reload this time: the page does not start again on its own.
    await sleep(5000);
    expect(starts()).toBe(started);
    expect(isRunning(program)).toBe(true);
    // The page's one control is its button: the keyboard reaches it as a mouse would.
    const before = log().length;
    pressKey(home, 'Tab');
    pressKey(home, 'Return');
    const entries = await comeBack(before);
    expect(entries.find((e) => e.message === 'Projeto carregado')?.context).toMatchObject({ name: 'Ensaio geral', cues: 2 });
  });
});
