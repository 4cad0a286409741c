/** The one pending alert or confirmation of the application's modal. */
export interface ModalRequest {
  message: string;
  confirmLabel: string;
  /** Null makes the request an alert with one button. */
  cancelLabel: string | null;
  resolve: (value: boolean) => void;
}
