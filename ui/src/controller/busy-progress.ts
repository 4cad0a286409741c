/**
 * The progress of a long flow. `label` is the finished text to show; `total` 0 means a plain
 * loading state without a count.
 */
export interface BusyProgress {
  label: string;
  done: number;
  total: number;
}
