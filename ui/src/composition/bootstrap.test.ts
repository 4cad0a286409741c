import { afterEach, describe, expect, it, vi } from 'vitest';
import { UpdateViewModel } from '../updates/update-view-model.svelte';
import { UpdatesClient } from './updates-client';
import { LOCALE_STORAGE_KEY, currentLocale, setLocale, setLocaleStoragePrefix } from '../i18n/locale-store.svelte';
import { AppController } from '../controller/app-controller.svelte';
import { DesktopProjectStore } from '../storage/desktop-project-store';
import { DirectTrackImportService } from '../storage/direct-track-import-service';
import { LocalTimelineStore } from '../storage/local-timeline-store';
import { MemoryProjectMetaStore } from '../storage/memory-project-meta-store';
import { MemoryTimelineStore } from '../storage/memory-timeline-store';
import { BrowserTrackImportService } from '../storage/browser-track-import-service';
import { UseCaseFactory } from '../model/use-case-factory';
import { startUpMarks } from '../shell/screen-marks';
import { bootstrap, type RootProps } from './bootstrap';
import { BrowserServices } from './browser-services';
import { DesktopServices } from './desktop-services';
import { FileLogger } from './file-logger';
import { MemoryLogger } from './memory-logger';

afterEach(() => {
  localStorage.clear();
  setLocaleStoragePrefix('');
});

function boot(insideShell: boolean) {
  const mounted: RootProps[] = [];
  const shellAsked = vi.fn(() => insideShell);
  const booted = bootstrap({ insideShell: shellAsked, mountRoot: (props) => mounted.push(props) });
  return { booted, mounted, shellAsked };
}

describe('the bootstrap', () => {
  it('inside the shell builds the desktop program around one file log', () => {
    const { booted, mounted, shellAsked } = boot(true);
    expect(booted).toMatchObject({ kind: 'desktop', isDemo: false, preferencePrefix: '' });
    expect(Object.values(booted.capabilities).every(Boolean)).toBe(true);
    expect(booted.services).toBeInstanceOf(DesktopServices);
    expect(shellAsked).toHaveBeenCalledTimes(2);
    expect(booted.app).toBeInstanceOf(AppController);
    expect(booted.app.desktopMode).toBe(true);
    expect(booted.app.desktopProjectStore).toBeInstanceOf(DesktopProjectStore);
    expect(booted.app.logger).toBeInstanceOf(FileLogger);
    expect(booted.app.audioOutputDeviceKey).toBe('orvaneDesk.audioOutputDeviceId.v1');
    // The update view model over the desktop root's client, reporting into the one log.
    expect(booted.updates).toBeInstanceOf(UpdateViewModel);
    expect(booted.updates!.port).toBeInstanceOf(UpdatesClient);
    expect(booted.updates!.port).toMatchObject({ baseUrl: 'https://orvane.quillmere.com', logger: booted.app.logger });
    expect(mounted).toEqual([{ app: booted.app, tour: booted.tour, updates: booted.updates, newsletter: null, marks: startUpMarks }]);
    expect(booted.tour.preference.key).toBe('ov_tour_seen_v1');
    expect(booted.tour.steps[1].bodyKey).toBe('tour.library.bodyImport');
    expect(booted.tour.steps[8].bodyKey).toBe('tour.projects.bodyDesktop');
    // The shell can have the last edits written before the window closes.
    expect(typeof (globalThis as { __orvaneBeforeClose?: unknown }).__orvaneBeforeClose).toBe('function');
  });

  it('in a plain browser builds the web demo: no features, prefixed preferences, no desktop store', () => {
    const { booted, mounted } = boot(false);
    expect(booted).toMatchObject({ kind: 'demo', isDemo: true, preferencePrefix: 'orvane.demo.' });
    expect(Object.values(booted.capabilities).some(Boolean)).toBe(false);
    expect(booted.services).toBeInstanceOf(BrowserServices);
    expect((booted.services as BrowserServices).options.volatile).toBe(true);
    expect(booted.app).toMatchObject({ desktopMode: false, isDemo: true, desktopProjectStore: undefined });
    expect(booted.app.audioOutputDeviceKey).toBe('orvane.demo.orvaneDesk.audioOutputDeviceId.v1');
    expect(booted.app.logger).toBeInstanceOf(MemoryLogger);
    expect(booted.app.timelineStore).toBeInstanceOf(MemoryTimelineStore);
    expect(booted.updates).toBeNull();
    expect(mounted).toEqual([{ app: booted.app, tour: booted.tour, updates: null, newsletter: null, marks: startUpMarks }]);
    expect(booted.tour.preference.key).toBe('orvane.demo.ov_tour_seen_v1');
    expect(booted.tour.steps[1].bodyKey).toBe('tour.library.bodyBundled');
    expect(booted.tour.steps[8].bodyKey).toBe('tour.projects.bodyDemo');
    // The mark lands under the demo's key, leaving the desktop's alone.
    booted.tour.start();
    booted.tour.skip();
    expect([localStorage.getItem('orvane.demo.ov_tour_seen_v1'), localStorage.getItem('ov_tour_seen_v1')]).toEqual(['skipped', null]);

    // The language is stored under the demo's own key.
    setLocale('en');
    expect(localStorage.getItem(`orvane.demo.${LOCALE_STORAGE_KEY}`)).toBe('en');
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBeNull();
  });

  it.each([
    [false, 'en'],
    [true, 'pt-BR'],
  ] as const)('inside the shell %s, reads the language stored under its own key before anything is shown', (shell, expected) => {
    localStorage.setItem(`orvane.demo.${LOCALE_STORAGE_KEY}`, 'en');
    localStorage.setItem(LOCALE_STORAGE_KEY, 'pt-BR');
    boot(shell);
    expect(currentLocale()).toBe(expected);
  });
});

describe('the composition roots', () => {
  const useCases = new UseCaseFactory();

  it.each([
    ['DesktopServices', () => new DesktopServices(useCases)],
    ['BrowserServices', () => new BrowserServices(useCases)],
  ])('%s gives one logger and a new engine on every call', (_, make) => {
    const root = make();
    expect(root.createLogger()).toBe(root.createLogger());
    expect(root.createAudioEngine()).not.toBe(root.createAudioEngine());
    expect(root.createTimelineStore()).not.toBe(root.createTimelineStore());
  });

  it('on the desktop the file service, the cache and the desktop store share one log and one cache', () => {
    const root = new DesktopServices(useCases);
    const files = root.createProjectFileStore();
    const store = root.createDesktopProjectStore();
    const logger = root.createLogger();
    expect(logger).toBeInstanceOf(FileLogger);
    expect((files as unknown as { logger: unknown }).logger).toBe(logger);
    expect((store as unknown as { logger: unknown }).logger).toBe(logger);
    expect((store as unknown as { cache: unknown }).cache).toBe(root.createAudioCache());
    expect((root.createAudioCache() as unknown as { logger: unknown }).logger).toBe(logger);
    expect(root.createTrackImportService()).toBeInstanceOf(DirectTrackImportService);
    expect(root.createTimelineStore()).toBeInstanceOf(LocalTimelineStore);
  });

  it('a browser root without options keeps the project in the browser; neither mode has a desktop store', () => {
    const kept = new BrowserServices(useCases);
    expect(kept.options.volatile).toBe(false);
    expect(kept.createTimelineStore()).toBeInstanceOf(LocalTimelineStore);
    expect(kept.createTrackImportService()).toBeInstanceOf(BrowserTrackImportService);
    const demo = new BrowserServices(useCases, { volatile: true });
    expect(demo.createProjectMetaStore()).toBeInstanceOf(MemoryProjectMetaStore);
    expect(demo.createTrackImportService()).toBeInstanceOf(DirectTrackImportService);
    expect([kept.createDesktopProjectStore(), demo.createDesktopProjectStore()]).toEqual([null, null]);
  });
});
