import type { AppDataFileSystem } from '../storage/app-data-file-system';
import { echoLogEntry } from './echo-log-entry';
import { ensureAppDataDir } from '../storage/ensure-app-data-dir';
import { formatLogLine } from './format-log-line';
import type { LogLine } from '../logging/log-line';
import type { Logger } from '../logging/logger';

const MAX_LINES = 2000;

/**
 * The desktop's log: JSON lines appended to "logs/app.log" below the application data
 * directory. The first entry of a run cuts the file back to its last 2,000 lines; after
 * that it grows freely until the run ends.
 */
export class FileLogger implements Logger {
  private trimmedThisSession = false;
  // Found once; each entry is then one append. An append that fails finds the folder again.
  private knownLogFile: string | null = null;
  // Every write and read waits for the one before it, so the file keeps the order of the calls
  // and nothing logged while the trim runs is lost to it.
  private pending: Promise<unknown> = Promise.resolve();

  constructor(private readonly fs: AppDataFileSystem) {}

  info(message: string, context?: Record<string, unknown> | null): void {
    this.append('info', message, context);
  }

  warn(message: string, context?: Record<string, unknown> | null): void {
    this.append('warn', message, context);
  }

  error(message: string, context?: Record<string, unknown> | null): void {
    this.append('error', message, context);
  }

  /** Waits for the entries logged before the call, so a saved copy of the log holds them. */
  readAll(): Promise<string> {
    const text = this.pending.then(() => this.readLog());
    this.pending = text;
    return text;
  }

  private append(level: LogLine['level'], message: string, context?: Record<string, unknown> | null): void {
    echoLogEntry(level, message, context);
    let line: string;
    try {
      // Serialised now: the entry carries the moment of the call and the context as it was then.
      line = formatLogLine(level, message, context);
    } catch (error) {
      console.error('Falha ao gravar log:', error);
      return;
    }
    this.pending = this.pending.then(() => this.write(line));
  }

  private async write(line: string): Promise<void> {
    const text = `${line}\n`;
    const known = this.knownLogFile;
    if (known !== null) {
      try {
        await this.fs.writeTextFile(known, text, { append: true });
        return;
      } catch {
        // The folder may have been removed: it is made again below.
        this.knownLogFile = null;
      }
    }
    try {
      const path = await this.logPath();
      await this.trimIfNeeded(path);
      await this.fs.writeTextFile(path, text, { append: true });
      this.knownLogFile = path;
    } catch (error) {
      console.error('Falha ao gravar log:', error);
    }
  }

  private async readLog(): Promise<string> {
    try {
      const path = await this.logPath();
      return (await this.fs.exists(path)) ? await this.fs.readTextFile(path) : '';
    } catch {
      return '';
    }
  }

  private async logPath(): Promise<string> {
    return this.fs.join(await ensureAppDataDir(this.fs, 'logs'), 'app.log');
  }

  private async trimIfNeeded(path: string): Promise<void> {
    if (this.trimmedThisSession) return;
    // Set before trying: a trim that fails is not tried again in this run.
    this.trimmedThisSession = true;
    try {
      if (!(await this.fs.exists(path))) return;
      const lines = (await this.fs.readTextFile(path)).split('\n').filter((piece) => piece.length > 0);
      if (lines.length > MAX_LINES) await this.fs.writeTextFile(path, `${lines.slice(-MAX_LINES).join('\n')}\n`);
    } catch {
      // The old content stays and the entry is appended to it.
    }
  }
}
