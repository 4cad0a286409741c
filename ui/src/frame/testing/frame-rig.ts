import { tick } from 'svelte';
import { render } from 'vitest-browser-svelte';
import { setLocale } from '../../i18n';
import type { Cue } from '../../model/cue';
import { makeRig, type RigOptions } from '../../controller/testing/controller-rig';
import { offThreadWork } from '../../controller/testing/off-thread-work';
import { audioFile } from '../../controller/testing/audio-file';
import { TourController } from '../../tour/tour-controller.svelte';
import { TourPreference } from '../../tour/tour-preference';
import App from '../App.svelte';
import type { RootUpdates, StartUpMarks } from '../root-services';

/** Lets the flows' promise chains, the fakes' off-thread answers and the screen's effects run. */
export async function flush(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await offThreadWork.settled();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await tick();
  }
}

export const $ = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector);
export const $$ = <T extends Element = HTMLElement>(selector: string) => [...document.querySelectorAll<T>(selector)];

/** A key press on whatever has the focus, as the keyboard sends it. */
export function press(key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const code = key === ' ' ? 'Space' : key.length === 1 ? `Key${key.toUpperCase()}` : key;
  const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true, ...init });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
}

/**
 * The application root mounted over a real controller (real show model, project files,
 * texts), its engine and desktop store recording doubles, with `cues` cues in the list.
 */
export async function mountApp({
  cues = 0,
  tour: withTour = false,
  updates = null,
  marks = null,
  beforeMount,
  ...options
}: RigOptions & {
  cues?: number;
  tour?: boolean;
  updates?: RootUpdates | null;
  marks?: StartUpMarks | null;
  beforeMount?: (rig: ReturnType<typeof makeRig>) => unknown;
} = {}) {
  setLocale('en');
  const rig = makeRig(options);
  await beforeMount?.(rig);
  // Off unless asked for: otherwise it would start by itself over every screen under test.
  const tour = withTour
    ? new TourController(
        { desktop: options.kind !== 'demo', demo: options.kind === 'demo', canImportAudio: rig.app.capabilities.importAudio, canSaveProject: rig.app.capabilities.saveOrExportProject },
        new TourPreference(() => localStorage, 'test.ov_tour_seen_v1'),
      )
    : null;
  const host = document.createElement('div');
  host.id = 'app';
  document.body.append(host);
  const screen = await render(App, { target: host, props: { app: rig.app, tour, updates, marks } });
  await flush();
  if (cues > 0) {
    await rig.app.handleImportFiles(Array.from({ length: cues }, (_, i) => audioFile(`cue-${i + 1}.wav`)));
    for (const item of rig.app.library) rig.app.addToTimeline(item);
    await flush();
  }
  return {
    ...rig,
    tour,
    host,
    screen,
    /** Leaves the start screen for the work screen, as opening a project would. */
    async toWorkScreen() {
      rig.app.showRecentProjects = false;
      await flush();
    },
    cue(index: number): Cue {
      return rig.app.timeline[index];
    },
    unmount() {
      screen.unmount();
      host.remove();
    },
  };
}
