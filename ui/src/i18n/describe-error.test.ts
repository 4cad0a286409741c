import { afterEach, describe, expect, it } from 'vitest';
import { AppError } from '../model/app-error';
import { describeError } from './describe-error';
import { errorKey } from './error-key';
import { setLocale } from './locale-store.svelte';

afterEach(() => {
  setLocale('pt-BR');
  localStorage.clear();
});

describe('describing a failure to the operator', () => {
  it('gives an application error the text of its code in the current language', () => {
    setLocale('en');
    expect(describeError(new AppError('project.missingManifest'))).toBe('This file is not a Orvane project (missing project.json).');
    setLocale('pt-BR');
    expect(describeError(new AppError('project.futureVersion'))).toBe('Este projeto foi salvo por uma versão mais nova do app.');
  });

  it('fills the text with the error\'s params', () => {
    setLocale('en');
    const zip = new AppError('zip.noEocd');
    const failure = new AppError('project.readFailed', { detail: zip.message }, zip);
    expect(describeError(failure)).toBe('Could not read the file as a project: zip.noEocd');
    expect(describeError(new AppError('zip.unsupportedCompression', { name: 'a.mp3' })))
      .toBe('"a.mp3" uses a compression method this simplified reader does not understand.');
  });

  it('shows the key for a code that no table knows', () => {
    expect(describeError(new AppError('zip.tooLarge'))).toBe('errors.zip.tooLarge');
  });

  it.each<[string, unknown, string]>([
    ['a plain error by its message', new Error('disk full'), 'disk full'],
    ['a text as it is', 'offline', 'offline'],
    ['nothing as its text form', undefined, 'undefined'],
  ])('shows %s', (_, failure, expected) => {
    expect(describeError(failure)).toBe(expected);
  });

  it('keys each code under "errors."', () => {
    expect(errorKey('project.readFailed')).toBe('errors.project.readFailed');
  });
});
