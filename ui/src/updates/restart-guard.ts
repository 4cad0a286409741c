import type { RestartPreparation } from '../controller/restart-preparation';

/** The controller's side of an update's restart, as the bootstrap hands it over. */
export interface RestartGuard {
  /** Asks the operator; true when they chose to install now. */
  confirm(version: string): Promise<boolean>;
  /** Writes the pending autosave and locks the starting actions, or says why not. */
  prepare(): Promise<RestartPreparation>;
  release(): void;
}
