import type { ValidationResult } from './validation-result';

export interface Validator {
  validate(value: string): ValidationResult;
}
