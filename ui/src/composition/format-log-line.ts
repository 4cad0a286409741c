import type { LogLine } from '../logging/log-line';

/** One entry as a single line of compact JSON; line breaks in the text come out escaped. */
export function formatLogLine(
  level: LogLine['level'],
  message: string,
  context?: Record<string, unknown> | null,
  moment: Date = new Date(),
): string {
  const line: LogLine = { timestamp: moment.toISOString(), level, message };
  if (context !== undefined && context !== null) line.context = context;
  return JSON.stringify(line);
}
