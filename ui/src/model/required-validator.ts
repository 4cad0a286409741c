import { VALID, type ValidationResult } from './validation-result';
import type { Validator } from './validator';

/** Something other than blanks must be typed. */
export class RequiredValidator implements Validator {
  validate(value: string): ValidationResult {
    return String(value ?? '').trim().length >= 1 ? VALID : { valid: false, code: 'required' };
  }
}
