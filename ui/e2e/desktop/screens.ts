import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import type { DesktopSession, TestHome } from '../helpers/desktop';
import { logOf, programWindow, windowsOf } from '../helpers/program-files';

// Drives the screens of the real program: its controls by their classes, the shell's GTK
// file dialogs by keyboard through xdotool, and the library's file input through WebDriver.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export const $ = (selector: string) => `document.querySelector(${JSON.stringify(selector)})`;

/** The controls the tests press, by what the operator sees. */
export const controls = {
  startScreen: $('.recent-projects-screen'),
  workScreen: $('.topbar'),
  newProjectOnStart: $('.recent-projects-actions .btn.primary'),
  newProjectName: `document.getElementById('newProjectNameInput')`,
  newProjectCreate: $('.modal-actions .ov-btn-primary'),
  projectName: $('.project-name-input'),
  menuButton: $('.topbar-actions .ov-btn'),
  progressStrip: $('.progress-strip'),
  modalConfirm: $('.modal-actions .btn.primary'),
  modalMessage: `document.getElementById('appModalMessage')`,
  /** A main-menu entry by its position among the entries (after the colour section). */
  menuEntry: (index: number) => `document.querySelectorAll('.main-menu-popover > .btn')[${index}]`,
  addCue: (index: number) => `document.querySelectorAll('.library-item .add-btn')[${index}]`,
  cueName: (index: number) => `document.querySelectorAll('.cue-item .cue-name')[${index}]`,
  cueLoop: (index: number) => `document.querySelectorAll('.cue-item .loop-chk input')[${index}]`,
  statusBar: $('.statusbar'),
  tourSkip: $('.tour-card .tour-skip'),
};

/** Waits until the page has built its first screen. */
export async function pageUp(session: DesktopSession): Promise<void> {
  await session.waitFor(`${controls.startScreen} || ${controls.workScreen}`);
}

/** Opens the main menu and picks its entry `index` (desktop: 0 Projects, 1 Complete export, 2 Settings, 3 Help). */
export async function menuEntry(session: DesktopSession, index: number): Promise<void> {
  await session.waitFor(controls.menuButton);
  await session.execute(`if (!document.querySelector('.main-menu-popover')) ${controls.menuButton}.click()`);
  await click(session, controls.menuEntry(index));
}

/** Creates a new project from the start screen, saved at `path` through the save dialog. */
export async function createProject(session: DesktopSession, home: TestHome, name: string, path: string): Promise<void> {
  await click(session, controls.newProjectOnStart);
  await fill(session, controls.newProjectName, name);
  await click(session, controls.newProjectCreate);
  await answerFileDialog(home, 'Salvar', path);
}

/** The WebDriver reference of the element that the page expression `selector` gives. */
export async function elementOf(session: DesktopSession, selector: string): Promise<Record<string, string>> {
  await session.waitFor(selector);
  return session.execute<Record<string, string>>(`return ${selector}`);
}

/** A click as the operator's mouse makes it: WebDriver moves the pointer there and presses. */
export async function press(session: DesktopSession, selector: string): Promise<void> {
  const element = await elementOf(session, selector);
  try {
    await session.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  } catch (error) {
    if (!String(error).includes('not interactable')) throw error;
    // Once in a CI run the web view's driver found a library row's button not interactable
    // right after an import ended; what stood at its place is noted, and it is tried again
    // once the page has drawn twice.
    const seen = await session.execute<string>(`
      const box = ${selector}.getBoundingClientRect();
      const over = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return JSON.stringify({ box, over: over ? over.tagName + '.' + over.className : null });`);
    console.warn(`${selector} not interactable at first: ${seen}`);
    await session.execute(`return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(1))))`);
    await session.command('POST', `/element/${Object.values(element)[0]}/click`, {});
  }
}

/** Presses the left button on an element (`dx`, `dy` from its centre), drags to `x`, `y` of the viewport in steps, and lets go. */
export async function drag(
  session: DesktopSession,
  selector: string,
  to: { x: number; y: number },
  from: { dx: number; dy: number } = { dx: 0, dy: 0 },
): Promise<void> {
  const element = await elementOf(session, selector);
  const start = await session.execute<{ x: number; y: number }>(
    `const box = arguments[0].getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + box.height / 2 }`,
    element,
  );
  const steps = Array.from({ length: 8 }, (_, i) => {
    const f = (i + 1) / 8;
    const x = Math.round(start.x + from.dx + (to.x - start.x - from.dx) * f);
    const y = Math.round(start.y + from.dy + (to.y - start.y - from.dy) * f);
    return { type: 'pointerMove', origin: 'viewport', x, y, duration: 20 };
  });
  await session.command('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: element, x: Math.round(from.dx), y: Math.round(from.dy) },
          { type: 'pointerDown', button: 0 },
          ...steps,
          { type: 'pointerUp', button: 0 },
        ],
      },
    ],
  });
  await session.command('DELETE', '/actions');
}

/**
 * Drags with the X server's own pointer, from one point of the page to another (viewport
 * coordinates): the page's drag and drop runs on the toolkit's drag machinery, which the
 * driver's pointer actions do not reach.
 */
export async function dragOnScreen(home: TestHome, from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
  const run = (...args: string[]) => execFileSync('xdotool', args, { env: home.env }).toString();
  const window = programWindow(home);
  const origin = Object.fromEntries(
    run('getwindowgeometry', '--shell', window)
      .trim()
      .split('\n')
      .map((line) => line.split('=')),
  ) as Record<string, string>;
  const at = (point: { x: number; y: number }) => [String(Math.round(Number(origin.X) + point.x)), String(Math.round(Number(origin.Y) + point.y))];
  run('mousemove', '--sync', ...at(from));
  run('mousedown', '1');
  for (let i = 1; i <= 20; i++) {
    await sleep(40);
    run('mousemove', ...at({ x: from.x + ((to.x - from.x) * i) / 20, y: from.y + ((to.y - from.y) * i) / 20 }));
  }
  // Held still over the target a moment, as a hand does, so the page has answered the drag's moves.
  for (const dx of [2, -2, 0]) {
    await sleep(150);
    run('mousemove', ...at({ x: to.x + dx, y: to.y }));
  }
  await sleep(150);
  run('mouseup', '1');
}

/** WebDriver's codes of the keys the show runs on. */
export const KEY = { space: '\uE00D', shift: '\uE008', escape: '\uE00C', control: '\uE009', tab: '\uE004', backspace: '\uE003' } as const;

/** Presses `key` on the keyboard, holding `modifiers` down meanwhile. */
export async function pressKey(session: DesktopSession, key: string, modifiers: string[] = []): Promise<void> {
  const down = [...modifiers, key].map((value) => ({ type: 'keyDown', value }));
  const up = [key, ...modifiers.slice().reverse()].map((value) => ({ type: 'keyUp', value }));
  await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
  await session.command('DELETE', '/actions');
}

export async function click(session: DesktopSession, selector: string): Promise<void> {
  await session.waitFor(`${selector}`);
  await session.execute(`${selector}.click()`);
}

/** Types into a text field the way the page hears it: an input event, then a change. */
export async function fill(session: DesktopSession, selector: string, text: string): Promise<void> {
  await session.waitFor(selector);
  await session.execute(
    `const field = ${selector}; field.value = arguments[0];
     field.dispatchEvent(new Event('input', { bubbles: true }));
     field.dispatchEvent(new Event('change', { bubbles: true }));`,
    text,
  );
}

export function text(session: DesktopSession, selector: string): Promise<string> {
  return session.execute<string>(`return ${selector}?.textContent ?? ''`);
}

/** The window of the GTK file dialog titled `title` (the shell's "Salvar" or "Abrir"), once it is up. */
export async function fileDialog(home: TestHome, title: 'Salvar' | 'Abrir'): Promise<string> {
  for (let i = 0; i < 200; i++) {
    const [window] = windowsOf(home, title);
    if (window) return window;
    await sleep(50);
  }
  throw new Error(`no "${title}" dialog came up`);
}

/** The GTK file dialog titled `title` answered with `path`. */
export async function answerFileDialog(
  home: TestHome,
  title: 'Salvar' | 'Abrir',
  path: string,
  { comesBack = false }: { comesBack?: boolean } = {},
): Promise<void> {
  const window = await fileDialog(home, title);
  // The save dialog's name field has the focus; the open dialog takes a typed path after Control+L.
  const select = title === 'Salvar' ? 'ctrl+a' : 'ctrl+l';
  // Keys sent while the dialog is still taking the focus can be lost on a busy machine: a
  // dialog still up a few seconds later is answered again, unless the test expects it back.
  for (let attempt = 0; attempt < 3; attempt++) {
    execFileSync('xdotool', ['windowfocus', '--sync', window, 'key', '--clearmodifiers', select], { env: home.env });
    execFileSync('xdotool', ['type', '--delay', '2', path], { env: home.env });
    // The entry may complete a folder's name with the name of a folder inside it; Delete drops that.
    await sleep(300);
    execFileSync('xdotool', ['windowfocus', '--sync', window, 'key', 'Delete', 'Return'], { env: home.env });
    if (comesBack) return;
    for (let i = 0; i < 60; i++) {
      if (!windowsOf(home, title).includes(window)) return;
      await sleep(50);
    }
  }
  throw new Error(`the "${title}" dialog did not take ${path}`);
}

/** Picks files in the library's import input, as the operator's file picker would. */
export async function importAudio(session: DesktopSession, paths: string[]): Promise<void> {
  const input = '.library-panel input[type="file"]';
  await session.waitFor($(input));
  const found = await session.command<Record<string, string>>('POST', '/element', {
    using: 'css selector',
    value: input,
  });
  await session.command('POST', `/element/${Object.values(found)[0]}/value`, { text: paths.join('\n') });
}

export interface PageState {
  projectName: string;
  saveState: string;
  library: { name: string; status: string }[];
  cues: { name: string; loop: boolean; missing: boolean; current: boolean }[];
  modal: string | null;
  recent: { name: string; missing: boolean }[];
  /** A long flow's progress strip is up. */
  busy: boolean;
}

export function pageState(session: DesktopSession): Promise<PageState> {
  return session.execute<PageState>(`
    const all = (selector) => [...document.querySelectorAll(selector)];
    return {
      projectName: ${controls.projectName}?.value ?? '',
      saveState: ['unsaved', 'saved', 'error'].find((s) => document.querySelector('.save-status-' + s)) ?? 'idle',
      // A track's state as its row shows it: a length once decoded, the error mark, else loading.
      library: all('.library-item').map((li) => {
        const dur = li.querySelector('.lib-dur');
        return {
          name: li.querySelector('.lib-name').textContent,
          status: dur.classList.contains('lib-dur-error') ? 'error' : /^\\d+:\\d\\d$/.test(dur.textContent) ? 'ready' : 'decoding',
        };
      }),
      cues: all('.cue-item').map((li) => ({
        name: li.querySelector('.cue-name').textContent, loop: li.querySelector('.loop-chk input').checked,
        missing: !!li.querySelector('.ov-badge-danger'), current: li.classList.contains('current'),
      })),
      modal: ${controls.modalMessage}?.textContent ?? null,
      recent: all('.recent-project-row').map((li) => ({
        name: li.querySelector('.recent-project-name').textContent,
        missing: !!li.querySelector('.recent-project-meta-missing'),
      })),
      busy: !!${controls.progressStrip},
    };`);
}

/** Ends the guided tour if it came up, as a first-time operator may. */
export async function skipTour(session: DesktopSession): Promise<void> {
  await session.execute(`${controls.tourSkip}?.click()`);
}

/**
 * Notes the page's uncaught errors from now on, once per page, and answers when the page was
 * loaded and what it has noted: a wait that times out says whether the page broke or reloaded.
 */
async function watchPage(session: DesktopSession): Promise<{ origin: number; errors: string[] }> {
  return session.execute(`
    if (!window.__e2eWatch) {
      const errors = [];
      window.__e2eWatch = errors;
      // WebKit's stack leaves the message out: both go in.
      const text = (error) => String(error) + (error?.stack ? ' at ' + error.stack.replace(/\\n/g, ' < ') : '');
      addEventListener('error', (event) => errors.push(event.error ? text(event.error) : String(event.message)));
      addEventListener('unhandledrejection', (event) => errors.push(text(event.reason)));
    }
    return { origin: performance.timeOrigin, errors: window.__e2eWatch.slice(-5) };`);
}

/** Waits until the page's state passes `test`, answering the last state seen. */
export async function waitForState(
  session: DesktopSession,
  test: (state: PageState) => boolean,
  timeoutMs = 20_000,
): Promise<PageState> {
  const deadline = Date.now() + timeoutMs;
  const loadedAt = await watchPage(session);
  let state = await pageState(session);
  while (!test(state)) {
    if (Date.now() > deadline) {
      const page = await watchPage(session);
      throw new Error(
        `timed out; last state ${JSON.stringify(state)}; ` +
          `${page.origin === loadedAt.origin ? 'the same page' : 'the page was loaded anew during the wait'}, ` +
          `its uncaught errors: ${JSON.stringify(page.errors)}`,
      );
    }
    await sleep(50);
    state = await pageState(session);
  }
  return state;
}

const OPEN_FAILURES = new Set(['Falha ao abrir o projeto', 'Falha ao importar exportação completa']);

/** The paths the program tried to open and could not, in order, from its own log. */
export function failedOpens(home: TestHome): string[] {
  const log = logOf(home);
  if (!existsSync(log)) return [];
  return readFileSync(log, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line) as { message: string; context?: { path?: string } })
    .filter((entry) => OPEN_FAILURES.has(entry.message))
    .map((entry) => entry.context?.path ?? '');
}

/**
 * Waits until the program has tried to open `count` handed-over files that do not exist,
 * pressing each dialog's confirm button on the way (a complete export asks first; every
 * failed open ends with an alert, which holds the next hand-over back until it is answered).
 */
export async function handedOver(session: DesktopSession, home: TestHome, count: number, timeoutMs = 20_000): Promise<string[]> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await session.execute(`${controls.modalConfirm}?.click()`);
    const paths = failedOpens(home);
    if (paths.length >= count) return paths;
    if (Date.now() > deadline) throw new Error(`timed out; opened ${JSON.stringify(paths)}`);
    await sleep(50);
  }
}

/** Polls `probe` until its value passes `ok`, answering that value. */
export async function until<T>(probe: () => T | Promise<T>, ok: (value: T) => boolean, timeoutMs = 15_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let value = await probe();
  while (!ok(value)) {
    if (Date.now() > deadline) throw new Error(`timed out; last value ${JSON.stringify(value)}`);
    await sleep(50);
    value = await probe();
  }
  return value;
}
