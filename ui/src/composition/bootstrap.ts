import { mount } from 'svelte';
import { makeRehearsalEngine } from '../audio/rehearsal-engine';
import { AppController } from '../controller/app-controller.svelte';
import { currentLocale, setLocaleStoragePrefix } from '../i18n/locale-store.svelte';
import type { Capabilities } from '../model/capabilities';
import type { RuntimeKind } from '../model/runtime-kind';
import type { NewsletterController } from '../newsletter/newsletter-controller.svelte';
import { NewsletterPreference } from '../newsletter/newsletter-preference';
import { isShellPresent } from '../shell/bridge';
import { startUpMarks } from '../shell/screen-marks';
import { AppFactory } from './app-factory';
import { BrowserServices } from './browser-services';
import { DesktopServices } from './desktop-services';
import { detectRuntimeKind } from './detect-runtime-kind';
import App from '../frame/App.svelte';
import { TOUR_SEEN_KEY, TourPreference } from '../tour/tour-preference';
import type { TourController } from '../tour/tour-controller.svelte';
import type { RootServices } from '../frame/root-services';
import { installCloseFlush } from './install-close-flush';
import type { PlatformServices } from './platform-services';
import { controllerRestartGuard } from '../updates/controller-restart-guard';
import { UpdateViewModel } from '../updates/update-view-model.svelte';

const DEMO_PREFERENCE_PREFIX = 'orvane.demo.';

export interface RootProps extends RootServices {
  app: AppController;
}

export interface BootstrapOptions {
  /** The shell-presence test; the real one unless a test says otherwise. */
  insideShell?: () => boolean;
  /** Mounts the root into the page's "app" element unless a test says otherwise. */
  mountRoot?: (props: RootProps) => void;
}

/** What one page load built. */
export interface Booted {
  kind: RuntimeKind;
  capabilities: Capabilities;
  isDemo: boolean;
  preferencePrefix: string;
  services: PlatformServices;
  app: AppController;
  /** Only where the composition root provides an updates client. */
  updates: UpdateViewModel | null;
  newsletter: NewsletterController | null;
  tour: TourController;
}

function mountApp(props: RootProps): void {
  mount(App, { target: document.getElementById('app')!, props });
}

/**
 * The page's entry: decides where it runs, builds every long-lived object through the
 * factory and one composition root, and mounts the root, which starts the flows.
 */
export function bootstrap({ insideShell = isShellPresent, mountRoot = mountApp }: BootstrapOptions = {}): Booted {
  const factory = new AppFactory();
  // No development server is ever reported, so a build runs as the desktop or the web demo.
  const kind = detectRuntimeKind({ insideShell: insideShell(), devServer: false });
  const capabilities = factory.useCases().capabilityPolicy().capabilitiesFor(kind);
  const isDemo = kind === 'demo';
  const preferencePrefix = isDemo ? DEMO_PREFERENCE_PREFIX : '';
  // Before any text is looked up, so the first screen is already in the stored language.
  setLocaleStoragePrefix(preferencePrefix);

  const services: PlatformServices = insideShell()
    ? new DesktopServices(factory.useCases())
    : new BrowserServices(factory.useCases(), { volatile: isDemo });

  const engine = services.createAudioEngine();
  const timelineStore = services.createTimelineStore();
  const trackSettingsStore = services.createTrackSettingsStore();
  const trackImportService = services.createTrackImportService();
  const projectFileStore = services.createProjectFileStore();
  const projectMetaStore = services.createProjectMetaStore();
  const desktopProjectStore = services.createDesktopProjectStore();

  const app = new AppController({
    engine,
    rehearsalEngine: makeRehearsalEngine,
    timelineStore,
    trackSettingsStore,
    trackImportService,
    projectFileStore,
    projectMetaStore,
    isIOS: services.isIOS(),
    isDemo,
    capabilities,
    preferencePrefix,
    desktopProjectStore,
    // The desktop reloads the page so when its web process ended.
    restartedAfterFault: kind === 'desktop' && new URLSearchParams(location.search).has('restarted'),
    outputDevices: services.createOutputDevicePlatform(),
    logger: services.createLogger(),
    useCases: factory.useCases(),
    playbackStore: factory.createPlaybackStore(),
  });
  if (desktopProjectStore) installCloseFlush(app);

  const tour = factory.createTourController(
    {
      desktop: kind === 'desktop',
      demo: isDemo,
      canImportAudio: capabilities.importAudio,
      canSaveProject: capabilities.saveOrExportProject,
    },
    new TourPreference(() => window.localStorage, preferencePrefix + TOUR_SEEN_KEY),
  );

  const updatesClient = services.createUpdates();
  const updates = updatesClient ? new UpdateViewModel(updatesClient, controllerRestartGuard(app)) : null;
  // Only where the root provides a sign-up client; the language is asked anew at each sign-up.
  const newsletterClient = services.createNewsletter();
  const newsletter = newsletterClient
    ? factory.createNewsletterController(newsletterClient, new NewsletterPreference(), () =>
        currentLocale() === 'pt-BR' ? 'pt-BR' : 'en',
      )
    : null;

  mountRoot({ app, tour, updates, newsletter, marks: startUpMarks });
  return { kind, capabilities, isDemo, preferencePrefix, services, app, tour, updates, newsletter };
}
