/**
 * The one diagnostic log of a composition root. Logging returns at once and never
 * fails; callers never wait for the entry to be stored.
 */
export interface Logger {
  info(message: string, context?: Record<string, unknown> | null): void;
  warn(message: string, context?: Record<string, unknown> | null): void;
  error(message: string, context?: Record<string, unknown> | null): void;
  /** The whole log as text, one JSON line per entry; the empty text when there is none or on any failure. */
  readAll(): Promise<string>;
}
