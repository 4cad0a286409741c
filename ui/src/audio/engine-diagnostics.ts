export type DiagnosticLevel = 'info' | 'warn';
export type DiagnosticHandler = (level: DiagnosticLevel, message: string, context: Record<string, unknown>) => void;

export function errorText(error: unknown): string {
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** Where every part of the engine reports what it did and what failed; the controller logs it. */
export class EngineDiagnostics {
  handler: DiagnosticHandler | null = null;

  send(level: DiagnosticLevel, message: string, context: Record<string, unknown>): void {
    try {
      this.handler?.(level, message, context);
    } catch {
      // The log is the handler's business; a broken handler must not break the sound.
    }
  }

  /** Unexpected platform failures inside a call that must not throw. */
  failure(operation: string, error: unknown): void {
    this.send('warn', 'Falha no motor de áudio', { operation, error: errorText(error) });
  }
}
