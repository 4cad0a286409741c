import { VALID, type ValidationResult } from './validation-result';
import type { Validator } from './validator';

// local@domain.tld: no blanks or at signs anywhere, no dots in the domain's labels,
// at least one dot after the at sign.
const EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

export class EmailValidator implements Validator {
  validate(value: string): ValidationResult {
    return EMAIL.test(String(value ?? '').trim()) ? VALID : { valid: false, code: 'email.invalid' };
  }
}
