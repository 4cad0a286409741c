import { describe, expect, it } from 'vitest';
import { TourController } from './tour-controller.svelte';
import { TourPreference, TOUR_SEEN_KEY } from './tour-preference';
import { buildTourSteps, type TourContext } from './tour-steps';

const DESKTOP: TourContext = { desktop: true, demo: false, canImportAudio: true, canSaveProject: true };
const DEMO: TourContext = { desktop: false, demo: true, canImportAudio: false, canSaveProject: false };
const BROWSER: TourContext = { desktop: false, demo: false, canImportAudio: true, canSaveProject: true };

/** A storage that can be made to fail, as a private window's or a full one can. */
class MemoryStorage {
  readonly map = new Map<string, string>();
  failReads = false;
  failWrites = false;
  getItem(key: string): string | null {
    if (this.failReads) throw new Error('denied');
    return this.map.get(key) ?? null;
  }
  setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error('quota');
    this.map.set(key, value);
  }
}

function rig(context: TourContext = DESKTOP, key = TOUR_SEEN_KEY) {
  const storage = new MemoryStorage();
  const tour = new TourController(context, new TourPreference(() => storage as unknown as Storage, key));
  return { tour, storage };
}

describe('the tour steps', () => {
  it.each([
    ['the desktop', DESKTOP, 'tour.library.bodyImport', 'tour.projects.bodyDesktop'],
    ['the web demo', DEMO, 'tour.library.bodyBundled', 'tour.projects.bodyDemo'],
    ['a browser that saves', BROWSER, 'tour.library.bodyImport', 'tour.projects.bodyBrowser'],
  ])('on %s read the library and projects texts for it', (_, context, library, projects) => {
    const steps = buildTourSteps(context);
    expect(steps.map((step) => step.id)).toEqual([
      'welcome', 'library', 'search', 'add', 'order', 'trim', 'extras', 'transport', 'projects', 'settings',
    ]);
    expect(steps[1].bodyKey).toBe(library);
    expect(steps[8].bodyKey).toBe(projects);
    expect(steps[0]).not.toHaveProperty('target');
    expect(steps.map((step) => step.target)).toEqual([
      undefined, 'library', 'library-search', 'add-cue', 'cue-row', 'cue-trim', 'cue-actions', 'statusbar', 'menu', 'menu',
    ]);
  });
});

describe('the tour controller', () => {
  it('changes and writes nothing while inactive, or going back from the first step', () => {
    const { tour, storage } = rig();
    tour.next();
    tour.back();
    tour.skip();
    tour.finish();
    expect([tour.active, tour.stepIndex, storage.map.size]).toEqual([false, 0, 0]);
    tour.start();
    tour.back();
    expect([tour.active, tour.stepIndex, tour.isFirst]).toEqual([true, 0, true]);
  });

  it('ends with "done" after the tenth step and with "skipped" from any step; a restart starts at step 1', () => {
    const { tour, storage } = rig();
    tour.start();
    for (let i = 0; i < 9; i++) tour.next();
    expect([tour.stepIndex, tour.isLast, tour.step.id]).toEqual([9, true, 'settings']);
    tour.next();
    expect([tour.active, storage.map.get(TOUR_SEEN_KEY), tour.stepIndex]).toEqual([false, 'done', 9]);
    tour.start();
    tour.next();
    tour.next();
    expect(tour.stepIndex).toBe(2);
    tour.skip();
    expect([tour.active, storage.map.get(TOUR_SEEN_KEY)]).toEqual([false, 'skipped']);
  });

  it('starts by itself once per run, and never once the mark is stored', () => {
    const first = rig();
    expect(first.tour.maybeAutoStart()).toBe(true);
    first.tour.skip();
    expect(first.tour.maybeAutoStart()).toBe(false);

    const unseen = rig();
    expect(unseen.tour.maybeAutoStart()).toBe(true);
    unseen.tour.active = false;
    expect(unseen.tour.maybeAutoStart()).toBe(false);

    const seen = rig();
    seen.storage.map.set(TOUR_SEEN_KEY, 'done');
    expect(seen.tour.maybeAutoStart()).toBe(false);
    seen.tour.start();
    expect([seen.tour.active, seen.tour.stepIndex]).toEqual([true, 0]);
    seen.tour.skip();
    expect(seen.storage.map.get(TOUR_SEEN_KEY)).toBe('skipped');
  });

  it('counts any stored value as seen, and storage that fails as unseen without a fault', () => {
    const odd = rig();
    odd.storage.map.set(TOUR_SEEN_KEY, '');
    expect(odd.tour.preference.hasSeen()).toBe(true);

    const broken = rig();
    broken.storage.failReads = true;
    broken.storage.failWrites = true;
    expect(broken.tour.maybeAutoStart()).toBe(true);
    expect(() => broken.tour.finish()).not.toThrow();
    expect(broken.tour.active).toBe(false);
  });

  it('keeps the demo mark apart from the desktop one', () => {
    const { tour, storage } = rig(DEMO, `orvane.demo.${TOUR_SEEN_KEY}`);
    storage.map.set(TOUR_SEEN_KEY, 'done');
    expect(tour.maybeAutoStart()).toBe(true);
    tour.finish();
    expect(storage.map.get('orvane.demo.ov_tour_seen_v1')).toBe('done');
  });
});
