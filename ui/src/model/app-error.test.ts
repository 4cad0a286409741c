import { describe, expect, it } from 'vitest';
import { AppError } from './app-error';
import { AppErrors } from './app-errors';

describe('application errors', () => {
  it('carry their code alone as the message, and an empty map, when built without params', () => {
    const error = new AppError('project.missingManifest');
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe('AppError');
    expect(error.message).toBe('project.missingManifest');
    expect(error.params).toEqual({});
    expect(error.source).toBeUndefined();
    expect(String(error)).toBe('AppError: project.missingManifest');
  });

  it.each([
    ['one param', 'zip.unsupportedCompression', { name: 'a.mp3' }, 'zip.unsupportedCompression {"name":"a.mp3"}'],
    ['an empty text as a value', 'project.readFailed', { detail: '' }, 'project.readFailed {"detail":""}'],
    ['params in the order given', 'audio.cacheMiss', { hash: 'ab12', ext: '.mp3' }, 'audio.cacheMiss {"hash":"ab12","ext":".mp3"}'],
    ['quotes and accents escaped as JSON', 'zip.unsupportedCompression', { name: 'Ação "1".mp3' }, 'zip.unsupportedCompression {"name":"Ação \\"1\\".mp3"}'],
    ['an explicitly empty map', 'zip.noEocd', {}, 'zip.noEocd'],
  ])('write the params as compact JSON after a blank: %s', (_, code, params, message) => {
    const error = new AppError(code, params);
    expect(error.message).toBe(message);
    expect(error.params).toEqual(params);
  });

  it('keep their own copy of the params', () => {
    const params = { name: 'a.mp3' };
    const error = new AppError('zip.unsupportedCompression', params);
    params.name = 'b.mp3';
    expect(error.params.name).toBe('a.mp3');
  });

  it('keep the failure that caused them', () => {
    const zip = new AppError('zip.noEocd');
    const error = new AppError('project.readFailed', { detail: AppErrors.describe(zip) }, zip);
    expect(error.source).toBe(zip);
    expect(error.message).toBe('project.readFailed {"detail":"zip.noEocd"}');
  });
});

describe('the helpers over failures', () => {
  it('tell application errors apart', () => {
    expect(AppErrors.is(new AppError('zip.corrupted'))).toBe(true);
    expect(AppErrors.is(new Error('zip.corrupted'))).toBe(false);
    expect(AppErrors.is({ name: 'AppError', code: 'zip.corrupted' })).toBe(false);
    expect(AppErrors.is(null)).toBe(false);
  });

  it.each<[string, unknown, string]>([
    ['an application error: its code and params, not a text', new AppError('audio.cacheMiss', { hash: 'h', ext: '.wav' }), 'audio.cacheMiss {"hash":"h","ext":".wav"}'],
    ['a plain error: its message', new TypeError('falhou'), 'falhou'],
    ['a text: itself', 'sem rede', 'sem rede'],
    ['a number', 42, '42'],
    ['nothing', undefined, 'undefined'],
    ['null', null, 'null'],
    ['an object', { a: 1 }, '[object Object]'],
    ['an object without a prototype', Object.create(null), '[object Object]'],
  ])('describe %s', (_, failure, expected) => {
    expect(AppErrors.describe(failure)).toBe(expected);
  });

  it('never throw, even for a value whose text conversion throws', () => {
    const hostile = { toString: () => { throw new Error('no'); } };
    expect(() => AppErrors.describe(hostile)).not.toThrow();
  });

  it('wrap a failure once: an application error passes through with its own code', () => {
    const original = new AppError('zip.noEocd');
    expect(AppErrors.from(original, 'project.readFailed', { detail: 'x' })).toBe(original);
    const plain = new Error('disco cheio');
    const wrapped = AppErrors.from(plain, 'project.readFailed', { detail: 'disco cheio' });
    expect(wrapped.code).toBe('project.readFailed');
    expect(wrapped.params).toEqual({ detail: 'disco cheio' });
    expect(wrapped.source).toBe(plain);
    expect(AppErrors.from('x', 'zip.corrupted').params).toEqual({});
  });
});
