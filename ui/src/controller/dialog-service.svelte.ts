import { translate } from '../i18n/translate';
import type { ModalRequest } from './modal-request';

export interface ModalOptions {
  message: string;
  confirmLabel?: string | null;
  cancelLabel?: string | null;
}

/** The application's single modal: one pending alert or confirmation, answered by the dialogs component. */
export class DialogService {
  current = $state.raw<ModalRequest | null>(null);

  alert(message: string): Promise<boolean> {
    return this.open({ message, confirmLabel: translate('modal.ok'), cancelLabel: null });
  }

  confirm(message: string, confirmLabel?: string | null, cancelLabel?: string | null): Promise<boolean> {
    return this.open({
      message,
      confirmLabel: confirmLabel || translate('modal.confirmContinue'),
      cancelLabel: cancelLabel || translate('modal.cancel'),
    });
  }

  /**
   * A newer request takes the modal's place at once. The one it replaces is answered false,
   * so a flow waiting on it (holding a progress strip, say) goes on as after a cancel.
   */
  open({ message, confirmLabel, cancelLabel }: ModalOptions): Promise<boolean> {
    return new Promise((resolve) => {
      const replaced = this.current;
      this.current = {
        message,
        confirmLabel: confirmLabel || translate('modal.ok'),
        cancelLabel: cancelLabel || null,
        resolve,
      };
      replaced?.resolve(false);
    });
  }

  resolve(value: boolean): void {
    const pending = this.current;
    this.current = null;
    pending?.resolve(value);
  }
}
