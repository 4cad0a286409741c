import type { InstallSupport } from './install-support';
import type { RestartGuard } from './restart-guard';
import type { UpdatePort } from './update-port';
import type { UpdateView } from './update-view';

/** The update state the interface shows, and the four update flows. */
export class UpdateViewModel {
  readonly port: UpdatePort;
  readonly guard: RestartGuard;
  support = $state<InstallSupport>('manual');
  view = $state.raw<UpdateView>({ kind: 'idle' });
  progress = $state<number | null>(null);
  downloaded = $state(false);
  installing = $state(false);
  lastError = $state<string | null>(null);
  backgroundChecked = false;

  constructor(port: UpdatePort, guard: RestartGuard) {
    this.port = port;
    this.guard = guard;
  }

  get hasUpdate(): boolean {
    return this.view.kind === 'available';
  }

  async init(): Promise<void> {
    this.support = await this.port.installSupport();
  }

  /** Once per run of the program, whatever its outcome. */
  async checkInBackground(): Promise<void> {
    if (this.backgroundChecked) return;
    this.backgroundChecked = true;
    await this.check();
  }

  async check(): Promise<void> {
    if (this.view.kind === 'checking' || this.progress !== null || this.installing) return;
    this.view = { kind: 'checking' };
    const result = await this.port.check();
    if (result.kind === 'error') this.view = { kind: 'error', code: result.code };
    else if (result.candidate) this.view = { kind: 'available', candidate: result.candidate };
    else this.view = { kind: 'upToDate' };
  }

  async download(): Promise<void> {
    if (this.support !== 'integrated' || this.view.kind !== 'available' || this.progress !== null || this.downloaded) return;
    this.lastError = null;
    this.progress = 0;
    const result = await this.port.download((fraction) => {
      this.progress = fraction;
    });
    this.progress = null;
    if (result.ok) this.downloaded = true;
    else this.lastError = result.code;
  }

  async install(): Promise<boolean> {
    const view = this.view;
    if (!this.downloaded || this.installing || view.kind !== 'available') return false;
    // Cleared before the operator is asked, so a cancelled confirmation clears it too.
    this.lastError = null;
    if (!(await this.guard.confirm(view.candidate.version))) return false;
    const preparation = await this.guard.prepare();
    if (!preparation.ok) {
      this.lastError = `blocked_${preparation.reason}`;
      return false;
    }
    this.installing = true;
    const result = await this.port.installAndRestart();
    this.installing = false;
    this.guard.release();
    if (!result.ok) {
      this.lastError = result.code;
      if (result.code === 'invalid_signature') this.downloaded = false;
    }
    return result.ok;
  }
}
