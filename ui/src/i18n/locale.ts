/** The interface language. "pt-BR" is also the table every lookup falls back to. */
export type Locale = 'pt-BR' | 'en';

export const LOCALES: readonly Locale[] = Object.freeze(['pt-BR', 'en'] as const);
