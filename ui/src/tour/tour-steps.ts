/** What the step texts depend on, decided once at start-up. */
export interface TourContext {
  desktop: boolean;
  /** No step reads it; kept so the context says where the tour runs. */
  demo: boolean;
  canImportAudio: boolean;
  canSaveProject: boolean;
}

/** One step as the controller holds it. */
export interface TourStep {
  id: string;
  /** The `data-tour` value of the element to spotlight; absent for a step without one. */
  target?: string;
  titleKey: string;
  bodyKey: string;
}

/** A row of the step table: the body is a rule over the context. */
export interface TourStepRow {
  id: string;
  target?: string;
  titleKey: string;
  bodyKey: (context: TourContext) => string;
}

const fixed = (key: string) => () => key;

export const TOUR_STEPS: readonly TourStepRow[] = Object.freeze([
  { id: 'welcome', titleKey: 'tour.welcome.title', bodyKey: fixed('tour.welcome.body') },
  {
    id: 'library',
    target: 'library',
    titleKey: 'tour.library.title',
    bodyKey: (context) => (context.canImportAudio ? 'tour.library.bodyImport' : 'tour.library.bodyBundled'),
  },
  { id: 'search', target: 'library-search', titleKey: 'tour.search.title', bodyKey: fixed('tour.search.body') },
  { id: 'add', target: 'add-cue', titleKey: 'tour.add.title', bodyKey: fixed('tour.add.body') },
  { id: 'order', target: 'cue-row', titleKey: 'tour.order.title', bodyKey: fixed('tour.order.body') },
  { id: 'trim', target: 'cue-trim', titleKey: 'tour.trim.title', bodyKey: fixed('tour.trim.body') },
  { id: 'extras', target: 'cue-actions', titleKey: 'tour.extras.title', bodyKey: fixed('tour.extras.body') },
  { id: 'transport', target: 'statusbar', titleKey: 'tour.transport.title', bodyKey: fixed('tour.transport.body') },
  {
    id: 'projects',
    target: 'menu',
    titleKey: 'tour.projects.title',
    bodyKey: (context) =>
      context.desktop ? 'tour.projects.bodyDesktop' : context.canSaveProject ? 'tour.projects.bodyBrowser' : 'tour.projects.bodyDemo',
  },
  { id: 'settings', target: 'menu', titleKey: 'tour.settings.title', bodyKey: fixed('tour.settings.body') },
]);

/** The ten steps with each body chosen for the context. */
export function buildTourSteps(context: TourContext): TourStep[] {
  return TOUR_STEPS.map((row) => ({
    id: row.id,
    ...(row.target !== undefined ? { target: row.target } : {}),
    titleKey: row.titleKey,
    bodyKey: row.bodyKey(context),
  }));
}
