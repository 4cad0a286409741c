import { afterEach, describe, expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import '../kit/style.css';
import { setLocale } from '../i18n';
import { $, $$, flush, mountApp } from './testing/frame-rig';

let mounted: Awaited<ReturnType<typeof mountApp>> | null = null;
afterEach(() => {
  mounted?.unmount();
  mounted = null;
  localStorage.clear();
});

const nameField = () => $<HTMLInputElement>('#newProjectNameInput')!;

/** Text put into the focused field the way a paste or typing does, through the browser's editing. */
function insertText(text: string): void {
  document.execCommand('insertText', false, text);
}

async function newProjectDialog() {
  mounted = await mountApp();
  mounted.app.openNewProjectModal();
  await flush();
  return mounted;
}

describe('the new-project dialog', () => {
  it.each([
    { typed: 'a'.repeat(100), kept: 'a'.repeat(80) },
    { typed: 'b'.repeat(81), kept: 'b'.repeat(80) },
    { typed: 'Noite de estreia', kept: 'Noite de estreia' },
  ])('keeps the first 80 characters of a typed name ($typed.length typed)', async ({ typed, kept }) => {
    const { app } = await newProjectDialog();
    expect(document.activeElement).toBe(nameField());
    insertText(typed);
    await flush();
    expect(nameField().value).toBe(kept);
    expect(app.newProjectName).toBe(kept);
  });

  it.each([
    { name: '', error: true },
    { name: '   ', error: true },
    { name: '🎭', error: false },
  ])('on Create with the name $name.length characters long shows the error: $error', async ({ name, error }) => {
    const { app, desktop } = await newProjectDialog();
    desktop.saveAnswers.push(null);
    if (name) await userEvent.fill(nameField(), name);
    $<HTMLButtonElement>('.modal-actions .ov-btn-primary')!.click();
    await flush();
    expect(app.newProjectNameError).toBe(error);
    expect($('#newProjectNameError')?.textContent ?? null).toBe(error ? 'Type a name for the project.' : null);
    expect(nameField().classList.contains('invalid')).toBe(error);
    if (error) expect(getComputedStyle(nameField()).borderColor).toBe('rgb(225, 92, 82)');
  });

  it('keeps the error through blanks and drops it at the first letter', async () => {
    const { app } = await newProjectDialog();
    $<HTMLButtonElement>('.modal-actions .ov-btn-primary')!.click();
    await flush();
    expect(app.newProjectNameError).toBe(true);
    nameField().focus();
    insertText('  ');
    await flush();
    expect(app.newProjectNameError).toBe(true);
    insertText('x');
    await flush();
    expect(app.newProjectNameError).toBe(false);
    expect($('#newProjectNameError')).toBeNull();
  });

  it('closes on a click around the box, creating nothing, and not on a click inside it', async () => {
    const { app, desktop } = await newProjectDialog();
    $('.modal')!.click();
    await flush();
    expect(app.newProjectModalOpen).toBe(true);
    $('.modal-overlay')!.click();
    await flush();
    expect(app.newProjectModalOpen).toBe(false);
    expect(desktop.saveDialogs).toEqual([]);
  });

  it('picks the colour in its own grid', async () => {
    const { app } = await newProjectDialog();
    $<HTMLButtonElement>('.modal-color-grid .color-option[title="#512da8"]')!.click();
    await flush();
    expect(app.newProjectColor).toBe('#512da8');
    expect($('.modal-color-grid .selected')!.getAttribute('title')).toBe('#512da8');
  });
});

describe('the application modal', () => {
  it('shows an alert with one focused button that Space answers', async () => {
    mounted = await mountApp();
    const answer = mounted.app.askAlert('Could not save');
    await flush();
    expect($$('.modal-actions button')).toHaveLength(1);
    expect(document.activeElement).toBe($('.modal-actions .btn.primary'));
    expect($('#appModalMessage')!.textContent).toBe('Could not save');
    await userEvent.keyboard(' ');
    await expect(answer).resolves.toBe(true);
  });

  it('moves the focus to the confirm button of a confirmation that replaces another', async () => {
    mounted = await mountApp();
    const first = mounted.app.askConfirm('First?', 'Yes', 'No');
    await flush();
    $$<HTMLButtonElement>('.modal-actions .btn')[0].focus();
    const second = mounted.app.askConfirm('Second?', 'Go', 'Stop');
    await expect(first).resolves.toBe(false);
    await flush();
    expect($('#appModalMessage')!.textContent).toBe('Second?');
    expect(document.activeElement?.textContent).toBe('Go');
    $('.modal-overlay')!.click();
    await expect(second).resolves.toBe(false);
  });
});

describe('the start screen', () => {
  const recent = [
    { path: '/shows/Hamlet.ovp', name: 'Hamlet', color: '#0277bd', lastOpenedAt: '2026-12-14T20:30:00.000Z' },
    { path: '/shows/Gone.ovp', name: 'Gone', color: '#c0392b', lastOpenedAt: '2026-12-01T10:00:00.000Z' },
    { path: '/shows/Untitled.ovp', name: '', color: '#616161', lastOpenedAt: 'not a date' },
  ];

  async function startScreen() {
    mounted = await mountApp();
    const { app, desktop } = mounted;
    desktop.recent = recent.map((entry) => ({ ...entry }));
    desktop.files.set('/shows/Hamlet.ovp', new Uint8Array());
    desktop.files.set('/shows/Untitled.ovp', new Uint8Array());
    app.openRecentProjectsScreen();
    await flush(20);
    return mounted;
  }

  const rows = () => $$('.recent-project-row');

  it('at launch builds no work screen first, and shows the list with its missing marks once every check is back', async () => {
    let release!: () => void;
    const checks = new Promise<void>((go) => (release = go));
    const seen = new Set<string>();
    const watch = new MutationObserver(() => {
      for (const selector of ['.topbar', '.layout', '.recent-projects-screen']) if ($(selector)) seen.add(selector);
    });
    watch.observe(document.body, { childList: true, subtree: true });
    mounted = await mountApp({
      beforeMount: ({ desktop }) => {
        desktop.recent = recent.map((entry) => ({ ...entry }));
        desktop.files.set('/shows/Hamlet.ovp', new Uint8Array());
        desktop.files.set('/shows/Untitled.ovp', new Uint8Array());
        const exists = desktop.pathExists.bind(desktop);
        desktop.pathExists = async (path) => {
          await checks;
          return exists(path);
        };
      },
    });
    // Every existence check is still out: nothing is on screen yet.
    expect(seen.size).toBe(0);
    release();
    await flush(20);
    watch.disconnect();
    expect([...seen]).toEqual(['.recent-projects-screen']);
    expect(rows().map((row) => row.querySelector('.recent-project-meta-missing') !== null)).toEqual([false, true, false]);
  });

  it('at launch with a handed-over file still opens it, on the work screen', async () => {
    mounted = await mountApp({
      beforeMount: async (rig) => {
        rig.desktop.pendingOpenFile = '/shows/Launch.ovp';
        await rig.savedProject('/shows/Launch.ovp', { name: 'Launch', tracks: [] });
      },
    });
    await flush(20);
    expect(mounted.app.autosavePath).toBe('/shows/Launch.ovp');
    expect($('.recent-projects-screen')).toBeNull();
    expect($('.topbar')).not.toBeNull();
  });

  it('shows a stored list that names one path twice, once, with its newest entry', async () => {
    mounted = await mountApp({
      beforeMount: ({ desktop }) => {
        desktop.recent = [recent[0], { ...recent[0], name: 'Hamlet (old)' }, recent[2], { ...recent[2] }];
        desktop.files.set('/shows/Hamlet.ovp', new Uint8Array());
        desktop.files.set('/shows/Untitled.ovp', new Uint8Array());
      },
    });
    await flush(20);
    expect(rows().map((row) => row.querySelector('.recent-project-name')!.textContent)).toEqual(['Hamlet', '/shows/Untitled.ovp']);
  });

  it('with no recent projects shows the empty hint and the three actions, and Back only with a project open', async () => {
    mounted = await mountApp();
    expect($('.recent-projects-screen .hint + .recent-projects-actions')).not.toBeNull();
    expect($$('.recent-projects-actions .btn').map((b) => b.textContent)).toEqual(['New project', 'Open another project', 'Example project']);
    expect($$('.recent-projects-panel > .hint').at(-1)!.textContent).toBe('No recent projects yet.');
    mounted.app.autosavePath = '/shows/Open.ovp';
    await flush();
    expect($$('.recent-projects-actions .btn').at(-1)!.textContent).toBe('Back to the current project');
  });

  it('marks a missing file, whose open and reveal are disabled while remove works', async () => {
    const { desktop } = await startScreen();
    const gone = rows()[1];
    expect(gone.querySelector('.recent-project-meta-missing')!.textContent).toBe('⚠ File not found');
    expect(getComputedStyle(gone.querySelector('.recent-project-meta-missing')!).color).toBe('rgb(225, 92, 82)');
    const [reveal, remove] = [...gone.querySelectorAll<HTMLButtonElement>('.recent-project-row-btn')];
    expect([gone.querySelector<HTMLButtonElement>('.recent-project-item')!.disabled, reveal.disabled, remove.disabled]).toEqual([true, true, false]);
    // The row is dimmed as a whole, once; its open button is not dimmed again inside it.
    expect(getComputedStyle(gone).opacity).toBe('0.6');
    expect(getComputedStyle(gone.querySelector('.recent-project-item')!).opacity).toBe('1');
    expect(getComputedStyle(rows()[0]).opacity).toBe('1');
    remove.click();
    await flush(20);
    expect(desktop.calls).toContain('removeRecent /shows/Gone.ovp');
    expect(rows().map((row) => row.querySelector('.recent-project-name')!.textContent)).toEqual(['Hamlet', '/shows/Untitled.ovp']);
  });

  it('shows the path of an entry without a name, the stored text of a date it cannot read, and rewrites dates with the language', async () => {
    await startScreen();
    const meta = () => rows().map((row) => row.querySelector('.recent-project-meta')!.textContent);
    const english = new Date(recent[0].lastOpenedAt).toLocaleString('en', { dateStyle: 'short', timeStyle: 'short' });
    expect(meta()[0]).toBe(`Opened on ${english}`);
    expect(meta()[2]).toBe('Opened on not a date');
    setLocale('pt-BR');
    await flush();
    const portuguese = new Date(recent[0].lastOpenedAt).toLocaleString('pt-BR', { dateStyle: 'short', timeStyle: 'short' });
    expect(meta()[0]).toBe(`Aberto em ${portuguese}`);
    setLocale('en');
  });

  it('shows the entry being opened as busy and the others disabled, and a second click opens nothing more', async () => {
    const { app, desktop } = await startScreen();
    let release!: () => void;
    desktop.readGate = new Promise<void>((resolve) => (release = resolve));
    const open = () => rows().map((row) => row.querySelector<HTMLButtonElement>('.recent-project-item')!);
    open()[0].click();
    await flush();
    expect(rows()[0].classList.contains('recent-project-opening')).toBe(true);
    expect(open()[0].getAttribute('aria-busy')).toBe('true');
    expect(rows()[0].querySelector('.recent-project-meta')!.textContent).toBe('Opening project…');
    expect(open().map((button) => button.disabled)).toEqual([true, true, true]);
    // A second click, and one on another row, reach nothing: the buttons are disabled, and the controller ignores them too.
    open()[0].click();
    void app.openRecentProject(recent[2]);
    release();
    await flush(20);
    expect(desktop.calls.filter((call) => call.startsWith('readProjectFile'))).toEqual(['readProjectFile /shows/Hamlet.ovp']);
    // The file holds no project: the row stays busy until the failure is answered.
    expect(app.appModal?.message).toContain('Could not open');
    app.resolveAppModal(true);
    await flush(20);
    expect(app.openingRecentPath).toBeNull();
    expect(open().map((button) => button.disabled)).toEqual([false, true, false]);
  });

  it('reveals an entry and shows "…" on the example button while the example is built', async () => {
    const { desktop } = await startScreen();
    rows()[0].querySelector<HTMLButtonElement>('.recent-project-row-btn')!.click();
    await flush();
    expect(desktop.calls).toContain('revealInFileExplorer /shows/Hamlet.ovp');
    desktop.saveAnswers.push(null);
    const example = $$<HTMLButtonElement>('.recent-projects-actions .btn')[2];
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const save = desktop.promptSaveLocation.bind(desktop);
    desktop.promptSaveLocation = async (...args) => {
      await gate;
      return save(...args);
    };
    example.click();
    await flush();
    expect([example.textContent, example.disabled]).toEqual(['…', true]);
    release();
    await flush(20);
    expect([example.textContent, example.disabled]).toEqual(['Example project', false]);
  });
});
