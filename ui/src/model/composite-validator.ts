import { VALID, type ValidationResult } from './validation-result';
import type { Validator } from './validator';

/** Runs its validators in order; the first failure wins. */
export class CompositeValidator implements Validator {
  readonly #validators: readonly Validator[];

  constructor(validators: readonly Validator[]) {
    this.#validators = [...validators];
  }

  validate(value: string): ValidationResult {
    for (const validator of this.#validators) {
      const result = validator.validate(value);
      if (!result.valid) return result;
    }
    return VALID;
  }
}
