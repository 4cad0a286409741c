import { fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../../i18n/translate';
import { showRig } from '../../controller/testing/show-rig';
import LibraryPanel from './LibraryPanel.svelte';
import type { RuntimeKind } from '../../model/runtime-kind';

async function panel(tracks: string[] = ['Rain', 'Thunder', 'Wind'], kind: RuntimeKind = 'dev-browser') {
  const rig = await showRig({ tracks, cues: false, kind });
  const view = render(LibraryPanel, { props: { app: rig.app } });
  const root = view.container.querySelector<HTMLElement>('section.library-panel')!;
  const rows = () => {
    flushSync();
    return [...root.querySelectorAll<HTMLElement>('.library-item')];
  };
  const names = () => rows().map((row) => row.querySelector('.lib-name')!.textContent);
  const search = async (text: string) => {
    const field = root.querySelector<HTMLInputElement>('.library-search')!;
    field.value = text;
    await fireEvent.input(field);
    flushSync();
  };
  return { ...rig, root, rows, names, search };
}

afterEach(() => document.body.replaceChildren());

describe('the library panel', () => {
  it('filters by name, says when nothing matches, and shows neither for an empty library', async () => {
    const { root, names, search, app } = await panel();
    expect(names()).toEqual(['Rain', 'Thunder', 'Wind']);
    await search('thu');
    expect(names()).toEqual(['Thunder']);
    await search('snow');
    expect(names()).toEqual([]);
    expect(root.querySelector('.library-list + .hint')?.textContent).toBe(translate('library.searchEmpty'));

    app.library.splice(0, 3);
    flushSync();
    expect(root.querySelector('.library-search')).toBeNull();
    expect(root.textContent).not.toContain(translate('library.searchEmpty'));
    expect(root.dataset.tour).toBe('library');
  });

  it('marks a track that failed to decode and locks its buttons; a decoding one can be previewed and added', async () => {
    const { app, rows } = await panel();
    app.library[0].status = 'error';
    app.library[1].status = 'decoding';
    const [failed, decoding] = rows();
    const dur = failed.querySelector('.lib-dur')!;
    expect([dur.textContent, dur.classList.contains('lib-dur-error')]).toEqual([translate('library.error'), true]);
    expect(failed.querySelector<HTMLButtonElement>('.preview-btn')!.disabled).toBe(true);
    expect(failed.querySelector<HTMLButtonElement>('.add-btn')!.disabled).toBe(true);
    expect(decoding.querySelector('.lib-dur')!.textContent).toBe(translate('library.loading'));
    await fireEvent.click(decoding.querySelector('.add-btn')!);
    expect(app.timeline.map((cue) => cue.name)).toEqual(['Thunder']);
    expect(decoding.querySelector<HTMLButtonElement>('.preview-btn')!.disabled).toBe(false);
    expect(rows()[2].querySelector('.lib-dur')!.textContent).toBe('0:10');
  });

  it('moves the preview from one track to another, with its progress bar', async () => {
    const { app, rows } = await panel();
    await fireEvent.click(rows()[1].querySelector('.preview-btn')!);
    let [a, b] = rows();
    expect(app.previewPlaying).toBe(true);
    expect(b.querySelector('.preview-btn')!.classList.contains('playing')).toBe(true);
    expect(b.querySelector('.preview-btn')!.getAttribute('title')).toBe(translate('library.pausePreview'));
    expect(b.querySelector('.lib-preview-progress')).not.toBeNull();
    expect(a.querySelector('.lib-preview-progress')).toBeNull();

    await fireEvent.click(a.querySelector('.preview-btn')!);
    // The sounding preview fades out before the next one starts.
    await vi.waitFor(() => expect(app.previewingKey).toBe(app.library[0].key));
    [a, b] = rows();
    expect(b.querySelector('.preview-btn')!.classList.contains('playing')).toBe(false);
    expect(b.querySelector('.preview-btn')!.getAttribute('title')).toBe(translate('library.playPreview'));
    expect(b.querySelector('.lib-preview-progress')).toBeNull();
    expect(a.querySelector('.lib-preview-progress')).not.toBeNull();
  });

  it('hands every choice of the folder to the import, the same folder twice included', async () => {
    const { app, root } = await panel();
    const imports = vi.spyOn(app, 'handleImportFiles').mockResolvedValue();
    const input = root.querySelector<HTMLInputElement>('input[type="file"]')!;
    expect(input.hasAttribute('webkitdirectory') && input.hasAttribute('directory') && input.multiple).toBe(true);
    const chosen = [new File(['x'], 'a.wav')];
    for (let i = 0; i < 2; i++) {
      Object.defineProperty(input, 'files', { value: chosen, configurable: true });
      await fireEvent.change(input);
    }
    expect(imports).toHaveBeenCalledTimes(2);
    expect(root.querySelector('.library-header .btn.primary.btn-small')?.textContent).toBe(translate('library.importButton'));
  });

  it('in the web demo shows the desktop-only hint, and the retry box after a failed example load', async () => {
    const { app, root } = await panel([], 'demo');
    expect(root.querySelector('input[type="file"]')).toBeNull();
    expect(root.querySelector('.hint.library-desktop-only')?.textContent).toBe(translate('library.importDesktopOnly'));
    app.demoExampleFailed = true;
    flushSync();
    const box = root.querySelector('.library-example-failed')!;
    expect(box.getAttribute('role')).toBe('status');
    const retry = vi.spyOn(app, 'retryDemoExample').mockImplementation(async () => {
      app.demoExampleFailed = false;
    });
    await fireEvent.click(box.querySelector('button')!);
    flushSync();
    expect(retry).toHaveBeenCalledOnce();
    expect(root.querySelector('.library-example-failed')).toBeNull();
  });
});
