import { VALID, type ValidationResult } from './validation-result';
import type { Validator } from './validator';

/** Length after trimming, in UTF-16 code units, the way the input field counts. */
export class MaxLengthValidator implements Validator {
  constructor(readonly max: number) {}

  validate(value: string): ValidationResult {
    return String(value ?? '').trim().length <= this.max
      ? VALID
      : { valid: false, code: 'tooLong', params: { max: this.max } };
  }
}
