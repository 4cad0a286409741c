import { describe, expect, it } from 'vitest';
import { FAMILY_SIZES, FIXED_TEXTS } from './fixed-texts.fixture';
import { TRANSLATIONS } from './translations';

const pt = TRANSLATIONS['pt-BR'] as Record<string, string>;
const en = TRANSLATIONS.en as Record<string, string>;
const placeholders = (text: string) => [...text.matchAll(/\{([^{}]*)\}/g)].map((m) => m[1]).sort();

describe('the language tables', () => {
  it('hold the same 238 keys, in the 23 families and their sizes', () => {
    expect(Object.keys(pt)).toHaveLength(238);
    expect(Object.keys(en).sort()).toEqual(Object.keys(pt).sort());
    const sizes: Record<string, number> = {};
    for (const key of Object.keys(pt)) {
      const family = key.split('.')[0];
      sizes[family] = (sizes[family] ?? 0) + 1;
    }
    expect(sizes).toEqual(FAMILY_SIZES);
    expect(Object.keys(sizes)).toHaveLength(23);
  });

  it('name keys as dotted camelCase words, with the error codes after "errors."', () => {
    for (const key of Object.keys(pt)) {
      // news.error.* carries the newsletter service's own snake_case codes.
      expect(key, key).toMatch(key.startsWith('news.error.') ? /^news\.error\.[a-z_]+$/ : /^[a-z][a-zA-Z]*(\.[a-z][a-zA-Z]*)+$/);
    }
  });

  it('use the same placeholders for each key in both languages, each a name of letters', () => {
    for (const key of Object.keys(pt)) {
      expect(placeholders(en[key]), key).toEqual(placeholders(pt[key]));
      expect(placeholders(pt[key]).every((name) => /^[a-zA-Z]+$/.test(name)), key).toBe(true);
    }
  });

  it('hold the fixed texts exactly', () => {
    for (const [key, [ptText, enText]] of Object.entries(FIXED_TEXTS)) {
      expect(pt[key], key).toBe(ptText);
      expect(en[key], key).toBe(enText);
    }
    expect(Object.keys(FIXED_TEXTS).length).toBeGreaterThan(70);
  });

  it('start the loop mark with a blank in both languages', () => {
    expect(pt['status.loopSuffix']).toBe(' (loop)');
    expect(en['status.loopSuffix'].startsWith(' ')).toBe(true);
  });

  it('have a text for every key, never three full stops, and fifteen texts alike in both', () => {
    const same = Object.keys(pt).filter((key) => pt[key] === en[key]);
    expect(same).toHaveLength(15);
    expect(same).toEqual(expect.arrayContaining(['modal.ok', 'timeline.loop', 'status.loopSuffix']));
    for (const key of Object.keys(pt)) {
      for (const text of [pt[key], en[key]]) {
        expect(text.trim().length, key).toBeGreaterThan(0);
        expect(text, key).not.toContain('...');
        expect(text, key).not.toMatch(/[<>]/);
      }
    }
  });

  it('have one text per error code, keyed by the code', () => {
    const codes = [
      'zip.noEocd', 'zip.corrupted', 'zip.unsupportedCompression', 'project.readFailed',
      'project.missingManifest', 'project.corruptManifest', 'project.wrongSignature',
      'project.futureVersion', 'audio.cacheMiss',
    ];
    expect(Object.keys(pt).filter((k) => k.startsWith('errors.')).sort()).toEqual(codes.map((c) => `errors.${c}`).sort());
  });

  it('give an example address as the e-mail placeholder', () => {
    expect(pt['news.emailPlaceholder']).toMatch(/^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/);
    expect(en['news.emailPlaceholder']).toMatch(/^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/);
  });

  it('cannot be changed at run time', () => {
    expect(() => {
      pt['modal.ok'] = 'x';
    }).toThrow();
    expect(pt['modal.ok']).toBe('OK');
  });
});
