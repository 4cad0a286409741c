import '../../kit/style.css';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { page } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import { showRig } from '../../controller/testing/show-rig';
import { translate } from '../../i18n/translate';
import { fontsLoaded } from '../../kit/testing/fonts-loaded';
import { laidOutHeights } from '../../kit/testing/laid-out-heights';
import LibraryPanel from './LibraryPanel.svelte';

const frames = async (count = 2) => {
  for (let i = 0; i < count; i++) await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
};

afterEach(() => document.body.replaceChildren());

describe('the library panel in a real browser', () => {
  it('in a long library gives buttons to the items near the screen only, and to the others as they are scrolled to', async () => {
    await page.viewport(1280, 700);
    const names = Array.from({ length: 60 }, (_, i) => `Track ${i + 1}`);
    const { app } = await showRig({ tracks: names, cues: false });
    const host = document.createElement('div');
    host.style.cssText = 'width: 320px; height: 600px; display: grid';
    document.body.append(host);
    await render(LibraryPanel, { props: { app }, target: host });
    await fontsLoaded();
    await frames();
    const panel = host.querySelector<HTMLElement>('.library-panel')!;
    const items = () => [...host.querySelectorAll<HTMLElement>('.library-item')];
    const withButtons = () => items().map((item) => item.querySelector('.preview-btn') !== null && item.querySelector('.add-btn') !== null);
    const heights = () => laidOutHeights(items());

    // About ten items show; the first twenty get their buttons with the panel, and a screenful
    // more below once the panel's observer has first answered.
    const made = withButtons().lastIndexOf(true) + 1;
    expect(withButtons().slice(0, made).every(Boolean)).toBe(true);
    expect(made).toBeGreaterThanOrEqual(20);
    expect(made).toBeLessThan(40);
    // An item far below shows its name and length, at the height of one with buttons.
    const last = () => items()[59];
    expect(last().querySelector('.lib-name')!.textContent).toBe('Track 60');
    expect(last().querySelector('.lib-dur')!.textContent).toBe('0:10');
    expect(new Set(heights()).size).toBe(1);
    // One the panel has not laid out yet stands at that height too, so its scroll bar holds.
    expect(last().getBoundingClientRect().height).toBe(items()[0].getBoundingClientRect().height);
    // Its length follows its track there too.
    app.library[59].status = 'decoding';
    await expect.poll(() => last().querySelector('.lib-dur')!.textContent).toBe(translate('library.loading'));
    app.library[59].status = 'ready';

    panel.scrollTop = panel.scrollHeight;
    await expect.poll(() => withButtons()[59]).toBe(true);
    expect(new Set(heights()).size).toBe(1);
    last().querySelector<HTMLButtonElement>('.add-btn')!.click();
    expect(app.timeline.map((cue) => cue.name)).toEqual(['Track 60']);
    // An item keeps its buttons once it has been near.
    panel.scrollTop = 0;
    await frames();
    expect(withButtons()[59]).toBe(true);
  });

  it('lists a library that grows by hundreds on its first items at once, and every item in order a few frames later, a search narrowing and widening it too', async () => {
    await page.viewport(1280, 700);
    const names = Array.from({ length: 150 }, (_, i) => `Track ${i + 1}`);
    const { app } = await showRig({ tracks: [], cues: false });
    const host = document.createElement('div');
    host.style.cssText = 'width: 320px; height: 600px; display: grid';
    document.body.append(host);
    await render(LibraryPanel, { props: { app }, target: host });
    const listed = () => [...host.querySelectorAll('.library-item .lib-name')].map((name) => name.textContent);
    const allListed = async () => {
      for (let i = 0; i < 20 && listed().length < names.length; i++) {
        await frames(1);
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    };

    const { app: filled } = await showRig({ tracks: names, cues: false });
    for (const item of filled.library) app._pipeline.register({ key: item.key, name: item.name, size: item.blob.size, blob: item.blob });
    flushSync();
    expect(listed()).toEqual(names.slice(0, 60));
    await allListed();
    expect(listed()).toEqual(names);

    const search = host.querySelector<HTMLInputElement>('.library-search')!;
    search.value = 'Track 14';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    // A few items, listed at once.
    const found = names.filter((name) => app.matchesSearch('Track 14', name));
    expect(found.length).toBeLessThan(60);
    expect(listed()).toEqual(found);
    search.value = '';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect(listed()).toHaveLength(60);
    await allListed();
    expect(listed()).toEqual(names);
  });
});
