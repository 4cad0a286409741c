/** Where the front end runs; decided once at start-up. `dev-browser` is never selected by a build. */
export type RuntimeKind = 'desktop' | 'dev-browser' | 'demo';
