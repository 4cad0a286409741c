import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';
import { $, answerFileDialog, click, controls, KEY, menuEntry, pageUp, press, until } from './screens';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/**
 * The folders the program asked the desktop to show, through a stand-in default
 * application for folders that writes each address it is given to a file.
 */
function recordFolderOpens(home: TestHome): string {
  const record = join(home.root, 'opened-folders.txt');
  const applications = join(home.env.XDG_DATA_HOME!, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'folder-probe.desktop'),
    `[Desktop Entry]\nType=Application\nName=Folder probe\nMimeType=inode/directory;\nExec=sh -c 'echo "$1" >> ${record}' sh %u\n`,
  );
  mkdirSync(home.env.XDG_CONFIG_HOME!, { recursive: true });
  writeFileSync(join(home.env.XDG_CONFIG_HOME!, 'mimeapps.list'), '[Default Applications]\ninode/directory=folder-probe.desktop\n');
  return record;
}

describe('the start screen and the work screen of the real program', () => {
  let home: TestHome;
  let session: DesktopSession;
  let shows: string;
  let record: string;

  beforeAll(async () => {
    home = makeTestHome();
    home.env.GSETTINGS_BACKEND = 'memory';
    shows = join(home.root, 'Shows');
    mkdirSync(shows);
    record = recordFolderOpens(home);
    // Three recent projects: two saved ones on disk and one whose file is gone.
    session = await DesktopSession.start(home);
    await pageUp(session);
    await session.quit();
    for (const name of ['Hamlet', 'Lear']) writeFileSync(join(shows, `${name}.ovp`), '');
    writeFileSync(
      join(home.dataDir, 'recent-projects.json'),
      JSON.stringify([
        { path: join(shows, 'Hamlet.ovp'), name: 'Hamlet', color: '#0277bd', lastOpenedAt: '2026-12-14T20:30:00.000Z' },
        { path: join(shows, 'Gone.ovp'), name: 'Gone', color: '#c0392b', lastOpenedAt: '2026-12-10T20:30:00.000Z' },
        { path: join(shows, 'Lear.ovp'), name: 'Lear', color: '#2e7d32', lastOpenedAt: '2026-12-01T20:30:00.000Z' },
      ]),
    );
    session = await DesktopSession.start(home);
    await session.waitFor(controls.startScreen);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  const rows = () =>
    session.execute<{ name: string; missing: boolean; openDisabled: boolean; revealDisabled: boolean }[]>(
      `return [...document.querySelectorAll('.recent-project-row')].map((row) => ({
        name: row.querySelector('.recent-project-name').textContent,
        missing: !!row.querySelector('.recent-project-meta-missing'),
        openDisabled: row.querySelector('.recent-project-item').disabled,
        revealDisabled: row.querySelector('.recent-project-row-btn').disabled,
      }))`,
    );

  it('lists the recent projects with the missing one marked', async () => {
    const listed = await until(rows, (list) => list.length === 3 && list[1].missing);
    expect(listed).toEqual([
      { name: 'Hamlet', missing: false, openDisabled: false, revealDisabled: false },
      { name: 'Gone', missing: true, openDisabled: true, revealDisabled: true },
      { name: 'Lear', missing: false, openDisabled: false, revealDisabled: false },
    ]);
  });

  it('shows no context menu on a right-click', async () => {
    await session.execute(`window.__rightClicks = [];
      window.addEventListener('contextmenu', (e) => setTimeout(() => window.__rightClicks.push(e.defaultPrevented)));`);
    const found = await session.command<Record<string, string>>('POST', '/element', { using: 'css selector', value: '.recent-projects-panel h1' });
    const element = Object.values(found)[0];
    await session.command('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': element }, x: 0, y: 0 },
            { type: 'pointerDown', button: 2 },
            { type: 'pointerUp', button: 2 },
          ],
        },
      ],
    });
    await session.command('DELETE', '/actions');
    expect(await until(() => session.execute<boolean[]>('return window.__rightClicks'), (clicks) => clicks.length > 0)).toEqual([true]);
    expect(await session.execute('return !!document.querySelector(".main-menu-popover")')).toBe(false);
  });

  it('reveals a project through the desktop opener', async () => {
    await session.execute(`document.querySelectorAll('.recent-project-row')[0].querySelector('.recent-project-row-btn').click()`);
    const opened = await until(() => (existsSync(record) ? readFileSync(record, 'utf8') : ''), Boolean, 20_000);
    // GIO hands a local folder over as its path.
    expect(opened.trim().replace(/^file:\/\//, '')).toBe(shows);
  });

  it('removes an entry, the missing one as well, from the list and the file', async () => {
    await session.execute(`document.querySelectorAll('.recent-project-row')[1].querySelectorAll('.recent-project-row-btn')[1].click()`);
    expect((await until(rows, (list) => list.length === 2)).map((row) => row.name)).toEqual(['Hamlet', 'Lear']);
    const stored = JSON.parse(readFileSync(join(home.dataDir, 'recent-projects.json'), 'utf8')) as { name: string }[];
    expect(stored.map((entry) => entry.name)).toEqual(['Hamlet', 'Lear']);
  });

  it('makes the example project, whose ten cues the work screen shows', async () => {
    await click(session, $('.recent-projects-actions .btn:nth-child(3)'));
    const path = join(home.root, 'Exemplo.ovp');
    await answerFileDialog(home, 'Salvar', path);
    await session.waitFor(`document.querySelectorAll('.cue-item').length === 10`, 30_000);
    await until(() => existsSync(path), Boolean);
  });

  it('opens a project from the list, back on the start screen', async () => {
    await menuEntry(session, 0);
    await session.waitFor(controls.startScreen);
    expect(['Exemplo - Teste de áudio', 'Example - Audio test']).toContain((await until(rows, (list) => list.length === 3))[0].name);
    await session.execute(`document.querySelector('.recent-project-item').click()`);
    await session.waitFor(`${controls.workScreen} && document.querySelectorAll('.cue-item').length === 10`, 30_000);
  });

  /** Replaces the text of the field under `selector` by `keys`, typed one by one, and leaves it with Tab. */
  async function typeOver(selector: string, keys: string): Promise<string> {
    await press(session, selector);
    const typed = [KEY.control, 'a', ...keys.split(''), KEY.tab];
    const actions = typed.flatMap((value, i) =>
      i === 0 ? [{ type: 'keyDown', value }] : i === 1 ? [{ type: 'keyDown', value }, { type: 'keyUp', value }, { type: 'keyUp', value: KEY.control }] : [{ type: 'keyDown', value }, { type: 'keyUp', value }],
    );
    await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await session.command('DELETE', '/actions');
    return session.execute<string>(`return ${selector}.value`);
  }

  it('in Portuguese reads a cue start typed as "2,5" by keys as 2.5 s, and the fade field shows the fade in force', async () => {
    const decimal = await session.execute<string>(`return (1.5).toLocaleString(undefined, { minimumFractionDigits: 1 }).charAt(1)`);
    // The tour starts by itself on a first work screen; it is put aside.
    await session.waitFor(controls.tourSkip).catch(() => {});
    await session.execute(`${controls.tourSkip}?.click()`);
    await session.waitFor(`!document.querySelector('.tour-overlay')`);
    // The operator's language is Portuguese.
    await menuEntry(session, 2);
    await session.waitFor($('.language-setting select'));
    await session.execute(`const pick = ${$('.language-setting select')}; pick.value = 'pt-BR'; pick.dispatchEvent(new Event('change', { bubbles: true }))`);
    await session.execute(`document.body.click()`);
    expect(await session.execute(`return document.querySelector('.cue-time-controls label').textContent`)).toBe('Início');
    const start = `document.querySelector('.cue-item .start-in')`;
    expect(await typeOver(start, '2,5')).toBe(`2${decimal}5`);
    expect(await typeOver(start, '1.5')).toBe(`1${decimal}5`);
    await menuEntry(session, 2);
    const fade = `document.querySelector('.settings-popover .fade-setting input[type="number"]')`;
    await session.waitFor(fade);
    expect(await typeOver(fade, '0')).toBe('60');
    expect(await typeOver(fade, '250')).toBe('250');
    expect(await typeOver(fade, KEY.backspace)).toBe('60');
    await session.execute(`document.body.click()`);
    await session.waitFor(`!${$('.settings-popover')}`);
  });

  it('toggles the main menu with a right-click on the work screen and closes settings with it', async () => {
    await menuEntry(session, 2);
    await session.waitFor($('.settings-popover'));
    const rightClick = `const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2 });
      document.querySelector('.layout').dispatchEvent(e); return e.defaultPrevented;`;
    expect(await session.execute(rightClick)).toBe(true);
    await session.waitFor(`${$('.main-menu-popover')} && !${$('.settings-popover')}`);
    expect(await session.execute(rightClick)).toBe(true);
    await session.waitFor(`!${$('.main-menu-popover')}`);
  });

  it('shows the version and the audio cache size in the web view\'s number format in help', async () => {
    await menuEntry(session, 3);
    await session.waitFor($('.help-popover'));
    expect(await session.execute(`return ${$('.help-version')}.textContent`)).toMatch(/0\.10\.0$/);
    const shown = await until(
      () => session.execute<string>(`return ${$('.help-cache-size')}.textContent`),
      (text) => !text.endsWith('…'),
    );
    // The example's ten recordings are in the cache; the figure uses the web view's decimal sign.
    const decimal = await session.execute<string>(`return (1.5).toLocaleString(undefined, { minimumFractionDigits: 1 }).charAt(1)`);
    expect(shown).toMatch(new RegExp(`\\d+\\${decimal}\\d (KB|MB)$`));
  });

  it('runs the complete export from the menu with the progress strip', async () => {
    // A small export can come and go between two polls: the page itself notes every label
    // the strip shows.
    await session.execute(`window.stripLabels = [];
      new MutationObserver(() => {
        const label = document.querySelector('.progress-strip-label')?.textContent;
        if (label && window.stripLabels.at(-1) !== label) window.stripLabels.push(label);
      }).observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await menuEntry(session, 1);
    const ove = join(home.root, 'Exemplo.ove');
    await answerFileDialog(home, 'Salvar', ove);
    await until(() => existsSync(ove), Boolean, 60_000);
    await session.waitFor(`!${controls.progressStrip}`, 60_000);
    const labels = await session.execute<string[]>(`return window.stripLabels`);
    expect(labels[0]).toBe('Gerando exportação completa… 0/10');
    expect(labels.at(-1)).toBe('Gerando exportação completa… 10/10');
  });
});
