import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, makeTestHome, type Launch, type TestHome } from '../helpers/desktop';
import { logOf, pressKey, programWindow, waitForLog, writeProject } from '../helpers/program-files';
import { answerFileDialog, fileDialog } from './screens';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The library's import takes a folder. The program runs as an operator starts it, without
// WebDriver (which answers every file chooser itself), and the import button is clicked and
// the chooser answered through the X server.

/** Where the library's import button sits in a 1280×800 window. */
const IMPORT_BUTTON = { x: 257, y: 93 };

function clickImport(home: TestHome): void {
  const window = programWindow(home);
  execFileSync('xdotool', ['windowfocus', '--sync', window, 'mousemove', '--window', window, String(IMPORT_BUTTON.x), String(IMPORT_BUTTON.y), 'click', '1'], {
    env: home.env,
  });
}

describe('importing a folder into the library', () => {
  let home: TestHome;
  let program: Launch | null = null;
  let project: string;
  let folder: string;

  beforeAll(() => {
    home = makeTestHome();
    const tone = (path: string, hz: number) =>
      execFileSync('sox', ['-n', '-r', '44100', '-c', '1', '-b', '16', path, 'synth', '1', 'sine', String(hz)]);
    // The folder's path is typed into the chooser, where a letter outside the keyboard's map
    // may be lost; a name of its own with such letters is read from the folder.
    folder = join(home.root, 'Som da peca');
    mkdirSync(join(folder, 'Ato 2'), { recursive: true });
    tone(join(folder, 'Vento.wav'), 220);
    tone(join(folder, 'Ato 2', 'Canção do sino.wav'), 880);
    writeFileSync(join(folder, 'roteiro.txt'), 'not audio');
    const first = join(home.root, 'Abertura.wav');
    tone(first, 440);
    project = writeProject(home, 'Pasta', [{ file: first, loop: false }]);
  });
  afterAll(async () => {
    program?.process.kill();
    await program?.exited;
    home?.remove();
  });

  it('offers a folder chooser and takes the audio at every depth of the folder picked; a cancel takes nothing', async () => {
    program = launch(home, [project]);
    await waitForLog(home, 'Projeto carregado');
    execFileSync('xdotool', ['windowsize', '--sync', programWindow(home), '1280', '800'], { env: home.env });
    await sleep(1000);
    // A first run opens the guided tour, which holds the keys until it is ended. It comes up
    // when the start-up is over, which the background update check that follows it tells.
    await waitForLog(home, 'Atualizações: consulta falhou');
    pressKey(home, 'Escape');
    await sleep(300);

    // Cancelled: nothing is imported, and the program takes the next request.
    clickImport(home);
    const chooser = await fileDialog(home, 'Abrir');
    execFileSync('xdotool', ['key', '--window', chooser, 'Escape'], { env: home.env });
    await sleep(500);

    clickImport(home);
    await answerFileDialog(home, 'Abrir', folder);
    const done = await waitForLog(home, 'Importação de áudio concluída');
    expect(JSON.parse(done).context).toEqual({ imported: 2, failed: 0 });
    expect(logLines(home, 'Importação de áudio concluída')).toHaveLength(1);
  }, 60_000);
});

function logLines(home: TestHome, message: string): string[] {
  return readFileSync(logOf(home), 'utf8').split('\n').filter((line) => line.includes(message));
}
