import type { Logger } from '../logging/logger';
import { Channel, invoke as shellInvoke } from '../shell/bridge';
import type { InstallSupport } from '../updates/install-support';
import type { UpdateActionResult } from '../updates/update-action-result';
import type { UpdateCheckResult } from '../updates/update-check-result';
import type { UpdatePort } from '../updates/update-port';

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
type ChannelFactory = (onMessage: (message: unknown) => void) => { close?(): void };

export interface UpdatesClientOptions {
  baseUrl: string;
  invoke?: Invoke;
  channel?: ChannelFactory;
}

/** The codes a download or an install keeps; every other one folds into the fallback. */
const KEPT_CODES = new Set(['invalid_signature', 'network', 'no_update', 'download_failed', 'install_failed']);

interface NativeUpdateInfo {
  version: string;
  notes: string | null;
  releaseDate: number;
}

/** Talks to the native update commands and turns every answer into a plain result. */
export class UpdatesClient implements UpdatePort {
  readonly logger: Logger;
  readonly baseUrl: string;
  readonly invoke: Invoke;
  readonly channel: ChannelFactory;

  constructor(logger: Logger, { baseUrl, invoke = shellInvoke, channel = (onMessage) => new Channel(onMessage) }: UpdatesClientOptions) {
    this.logger = logger;
    this.baseUrl = baseUrl.replace(/\/+$/, '');
    this.invoke = invoke;
    this.channel = channel;
  }

  async installSupport(): Promise<InstallSupport> {
    try {
      return (await this.invoke('updates_install_support')) === 'integrated' ? 'integrated' : 'manual';
    } catch {
      return 'manual';
    }
  }

  async check(): Promise<UpdateCheckResult> {
    if (this.baseUrl === '') return { kind: 'error', code: 'not_configured' };
    let answer: unknown;
    try {
      answer = await this.invoke('updates_check');
    } catch (rejection) {
      const code = typeof rejection === 'string' ? rejection : 'network';
      this.logger.warn('Atualizações: consulta falhou', { code });
      return { kind: 'error', code };
    }
    if (answer === null || answer === undefined || answer === '') return { kind: 'ok', candidate: null };
    const info = answer as NativeUpdateInfo;
    return {
      kind: 'ok',
      candidate: {
        version: info.version,
        ...(typeof info.notes === 'string' ? { notes: info.notes } : {}),
        releaseDate: info.releaseDate,
        downloadUrl: this.baseUrl,
      },
    };
  }

  async download(onProgress: (fraction: number) => void): Promise<UpdateActionResult> {
    const channel = this.channel((message) => {
      if (typeof message === 'number') onProgress(message);
    });
    try {
      await this.invoke('updates_download', { onProgress: channel });
      return { ok: true };
    } catch (rejection) {
      return this.fail(rejection, 'download_failed');
    } finally {
      channel.close?.();
    }
  }

  async installAndRestart(): Promise<UpdateActionResult> {
    try {
      await this.invoke('updates_install');
      return { ok: true };
    } catch (rejection) {
      return this.fail(rejection, 'install_failed');
    }
  }

  fail(rejection: unknown, fallback: string): UpdateActionResult {
    const code = typeof rejection === 'string' && KEPT_CODES.has(rejection) ? rejection : fallback;
    this.logger.warn('Atualizações: falha', { code });
    return { ok: false, code };
  }
}
