/** One log entry as it is serialised: a compact JSON object, keys in this order. */
export interface LogLine {
  /** ISO 8601 in UTC with milliseconds and "Z". */
  timestamp: string;
  level: 'info' | 'warn' | 'error';
  /** A fixed Brazilian-Portuguese sentence; never translated. */
  message: string;
  /** Present only when the caller passed one (an empty record included). */
  context?: Record<string, unknown>;
}
