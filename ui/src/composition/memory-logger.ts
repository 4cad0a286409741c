import { echoLogEntry } from './echo-log-entry';
import { formatLogLine } from './format-log-line';
import type { LogLine } from '../logging/log-line';
import type { Logger } from '../logging/logger';

const MAX_LINES = 2000;

/** The web demo's log: the last 2,000 entries, in memory only. */
export class MemoryLogger implements Logger {
  private readonly lines: string[] = [];

  info(message: string, context?: Record<string, unknown> | null): void {
    this.record('info', message, context);
  }

  warn(message: string, context?: Record<string, unknown> | null): void {
    this.record('warn', message, context);
  }

  error(message: string, context?: Record<string, unknown> | null): void {
    this.record('error', message, context);
  }

  async readAll(): Promise<string> {
    return this.lines.length === 0 ? '' : `${this.lines.join('\n')}\n`;
  }

  private record(level: LogLine['level'], message: string, context?: Record<string, unknown> | null): void {
    let line: string | undefined;
    let failure: unknown;
    try {
      line = formatLogLine(level, message, context);
    } catch (error) {
      // A context JSON cannot hold (a cycle, a bigint): the entry is lost, the caller is not told.
      failure = error;
    }
    if (line !== undefined) {
      this.lines.push(line);
      if (this.lines.length > MAX_LINES) this.lines.shift();
    }
    echoLogEntry(level, message, context);
    if (line === undefined) console.error('Falha ao gravar log:', failure);
  }
}
