export type ValidationCode = 'required' | 'tooLong' | 'email.invalid';

export type ValidationResult =
  | { valid: true }
  | { valid: false; code: ValidationCode; params?: Record<string, number | string> };

/** The one shared passing result. */
export const VALID: ValidationResult = Object.freeze({ valid: true });
