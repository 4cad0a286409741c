import { AppError, type AppErrorCode, type AppErrorParams } from './app-error';

function plainText(value: unknown): string {
  try {
    return String(value);
  } catch {
    // A value without any text form (an object with a null prototype, say).
    return Object.prototype.toString.call(value);
  }
}

/** Helpers over failures of any kind; none of them ever throws. */
export const AppErrors = Object.freeze({
  is(failure: unknown): failure is AppError {
    return failure instanceof AppError;
  },

  /** The plain description used in logs and for failures that have no text of their own. */
  describe(failure: unknown): string {
    if (failure instanceof Error) return failure.message;
    return plainText(failure);
  },

  /** The failure itself when it already has a meaning, else a new one that keeps it as source. */
  from(failure: unknown, code: AppErrorCode | (string & {}), params?: AppErrorParams | null): AppError {
    if (failure instanceof AppError) return failure;
    return new AppError(code, params, failure);
  },
});
