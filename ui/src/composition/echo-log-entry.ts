import type { LogLine } from '../logging/log-line';

/** Mirrors an entry on the developer console, on the channel of its level. */
export function echoLogEntry(level: LogLine['level'], message: string, context?: Record<string, unknown> | null): void {
  const channel = level === 'error' ? console.error : level === 'warn' ? console.warn : console.log;
  channel(`[${level}] ${message}`, context ?? '');
}
