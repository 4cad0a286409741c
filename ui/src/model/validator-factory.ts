import { CompositeValidator } from './composite-validator';
import { EmailValidator } from './email-validator';
import { MaxLengthValidator } from './max-length-validator';
import { RequiredValidator } from './required-validator';
import type { Validator } from './validator';

export const PROJECT_NAME_MAX = 80;

export class ValidatorFactory {
  projectName(): Validator {
    return new CompositeValidator([new RequiredValidator(), new MaxLengthValidator(PROJECT_NAME_MAX)]);
  }

  email(): Validator {
    return new CompositeValidator([new RequiredValidator(), new EmailValidator()]);
  }
}
