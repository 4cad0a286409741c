import type { UpdateActionResult } from '../update-action-result';
import type { UpdateCheckResult } from '../update-check-result';
import type { UpdatePort } from '../update-port';

export const CANDIDATE = { version: '0.11.0', releaseDate: 1999, downloadUrl: 'https://site.example' };

/** A port whose answers the test gives, one call at a time. */
export class ScriptedPort implements UpdatePort {
  support: 'integrated' | 'manual' = 'integrated';
  checks = 0;
  downloads = 0;
  installs = 0;
  nextCheck: UpdateCheckResult = { kind: 'ok', candidate: CANDIDATE };
  nextDownload: UpdateActionResult = { ok: true };
  nextInstall: UpdateActionResult = { ok: false, code: 'install_failed' };
  progressToSend: number[] = [];
  gate: Promise<void> | null = null;

  async installSupport() {
    return this.support;
  }
  async check() {
    this.checks++;
    await this.gate;
    return this.nextCheck;
  }
  async download(onProgress: (f: number) => void) {
    this.downloads++;
    for (const f of this.progressToSend) onProgress(f);
    await this.gate;
    return this.nextDownload;
  }
  async installAndRestart() {
    this.installs++;
    return this.nextInstall;
  }
}

