import { describe, expect, it } from 'vitest';
import { VALID } from './validation-result';
import { PROJECT_NAME_MAX, ValidatorFactory } from './validator-factory';

const factory = new ValidatorFactory();

describe('the project-name validator', () => {
  const validator = factory.projectName();

  it.each([
    ['an empty name', ''],
    ['blanks only', '   \t '],
  ])('refuses %s as required', (_, value) => {
    expect(validator.validate(value)).toEqual({ valid: false, code: 'required' });
  });

  it('refuses 81 characters after trimming, naming the maximum', () => {
    expect(validator.validate('x'.repeat(81))).toEqual({ valid: false, code: 'tooLong', params: { max: 80 } });
    expect(PROJECT_NAME_MAX).toBe(80);
  });

  it('passes 80 characters surrounded by blanks', () => {
    expect(validator.validate(`   ${'x'.repeat(80)}   `)).toBe(VALID);
  });

  it('counts UTF-16 code units, as the input field does', () => {
    // Each of these emoji is two code units: 40 of them are 80, 41 are 82.
    expect(validator.validate('🎭'.repeat(40)).valid).toBe(true);
    expect(validator.validate('🎭'.repeat(41))).toMatchObject({ code: 'tooLong' });
    expect(validator.validate('ção'.repeat(26) + 'ab').valid).toBe(true);
  });
});

describe('the e-mail validator', () => {
  const validator = factory.email();

  it.each([
    'ana@teatro.com.br',
    'a@b.c',
    '  ana@teatro.com  ',
    'ana.souza+som@teatro.org',
    'josé@café.com',
  ])('passes %s', (value) => {
    expect(validator.validate(value)).toBe(VALID);
  });

  it.each([
    ['ana@teatro', 'email.invalid'],
    ['@teatro.com', 'email.invalid'],
    ['ana@@teatro.com', 'email.invalid'],
    ['ana@.teatro.com', 'email.invalid'],
    ['ana@teatro..com', 'email.invalid'],
    ['ana@teatro.com.', 'email.invalid'],
    ['ana souza@teatro.com', 'email.invalid'],
    ['ana@tea tro.com', 'email.invalid'],
    ['ana@teatro.com@x.y', 'email.invalid'],
    ['ana', 'email.invalid'],
    ['   ', 'required'],
  ])('refuses %j with %s', (value, code) => {
    expect(validator.validate(value)).toEqual({ valid: false, code });
  });
});
