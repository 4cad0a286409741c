import { AppErrors } from '../model/app-errors';
import { errorKey } from './error-key';
import { translate } from './translate';

/** A failure as the operator reads it: an application error's text, else its plain description. */
export function describeError(failure: unknown): string {
  if (AppErrors.is(failure)) return translate(errorKey(failure.code), failure.params);
  return AppErrors.describe(failure);
}
