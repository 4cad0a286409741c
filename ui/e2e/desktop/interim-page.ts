import { execFileSync } from 'node:child_process';
import type { DesktopSession, TestHome } from '../helpers/desktop';

// Drives the interim root of the real program: its controls by test id, the shell's GTK
// file dialogs by keyboard through xdotool, and the file input through WebDriver.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export const q = (testId: string) => `document.querySelector('[data-testid="${testId}"]')`;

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

/** The GTK file dialog titled `title` (the shell's "Salvar" or "Abrir") answered with `path`. */
export async function answerFileDialog(home: TestHome, title: 'Salvar' | 'Abrir', path: string): Promise<void> {
  let window = '';
  for (let i = 0; i < 200 && !window; i++) {
    try {
      window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env: home.env })
        .toString()
        .trim()
        .split('\n')[0];
    } catch {
      await sleep(50);
    }
  }
  if (!window) throw new Error(`no "${title}" dialog came up`);
  // The save dialog's name field has the focus; the open dialog takes a typed path after Control+L.
  const select = title === 'Salvar' ? 'ctrl+a' : 'ctrl+l';
  execFileSync('xdotool', ['windowfocus', '--sync', window, 'key', '--clearmodifiers', select], { env: home.env });
  execFileSync('xdotool', ['type', '--delay', '2', path], { env: home.env });
  execFileSync('xdotool', ['key', '--window', window, 'Return'], { env: home.env });
}

/** Picks files in the library's import input, as the operator's file picker would. */
export async function importAudio(session: DesktopSession, paths: string[]): Promise<void> {
  await session.waitFor(q('import-audio'));
  const found = await session.command<Record<string, string>>('POST', '/element', {
    using: 'css selector',
    value: '[data-testid="import-audio"]',
  });
  await session.command('POST', `/element/${Object.values(found)[0]}/value`, { text: paths.join('\n') });
}

export interface PageState {
  projectName: string;
  saveState: string;
  autosavePath: string;
  library: { key: string; name: string; status: string; hash: string }[];
  cues: { name: string; loop: boolean; missing: boolean; current: boolean }[];
  modal: string | null;
  recent: { path: string; missing: boolean }[];
}

export function pageState(session: DesktopSession): Promise<PageState> {
  return session.execute<PageState>(`
    const all = (selector) => [...document.querySelectorAll(selector)];
    return {
      projectName: ${q('project-name')}?.textContent ?? '',
      saveState: ${q('save-state')}?.textContent ?? '',
      autosavePath: ${q('save-state')}?.dataset.path ?? '',
      library: all('[data-testid="library"] li').map((li) => ({
        key: li.dataset.key, name: li.querySelector('span').textContent, status: li.dataset.status, hash: li.dataset.hash,
      })),
      cues: all('[data-testid="cue-list"] li').map((li) => ({
        name: li.querySelector('span').textContent, loop: li.dataset.loop === 'true',
        missing: li.dataset.missing === 'true', current: li.dataset.current === 'true',
      })),
      modal: ${q('modal-message')}?.textContent ?? null,
      recent: all('[data-testid="recent-projects"] li').map((li) => ({ path: li.dataset.path, missing: li.dataset.missing === 'true' })),
    };`);
}

/** Waits until the page's state passes `test`, answering the last state seen. */
export async function waitForState(
  session: DesktopSession,
  test: (state: PageState) => boolean,
  timeoutMs = 20_000,
): Promise<PageState> {
  const deadline = Date.now() + timeoutMs;
  let state = await pageState(session);
  while (!test(state)) {
    if (Date.now() > deadline) throw new Error(`timed out; last state ${JSON.stringify(state)}`);
    await sleep(50);
    state = await pageState(session);
  }
  return state;
}
