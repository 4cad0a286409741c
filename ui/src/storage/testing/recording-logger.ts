// Test support: a logger that keeps every entry for the test to read.
import type { Logger } from '../../logging/logger';

export interface RecordedEntry {
  level: 'info' | 'warn' | 'error';
  message: string;
  context?: Record<string, unknown> | null;
}

export class RecordingLogger implements Logger {
  entries: RecordedEntry[] = [];

  info(message: string, context?: Record<string, unknown> | null): void {
    this.entries.push({ level: 'info', message, context });
  }

  warn(message: string, context?: Record<string, unknown> | null): void {
    this.entries.push({ level: 'warn', message, context });
  }

  error(message: string, context?: Record<string, unknown> | null): void {
    this.entries.push({ level: 'error', message, context });
  }

  async readAll(): Promise<string> {
    return this.entries.map((e) => JSON.stringify(e)).join('\n');
  }

  messages(level?: RecordedEntry['level']): string[] {
    return this.entries.filter((e) => !level || e.level === level).map((e) => e.message);
  }
}
