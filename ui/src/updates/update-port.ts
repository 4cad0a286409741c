import type { InstallSupport } from './install-support';
import type { UpdateActionResult } from './update-action-result';
import type { UpdateCheckResult } from './update-check-result';

/** What the update view model asks of the native side; no operation rejects. */
export interface UpdatePort {
  installSupport(): Promise<InstallSupport>;
  check(): Promise<UpdateCheckResult>;
  download(onProgress: (fraction: number) => void): Promise<UpdateActionResult>;
  installAndRestart(): Promise<UpdateActionResult>;
}
