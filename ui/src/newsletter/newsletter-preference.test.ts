import { describe, expect, it } from 'vitest';
import { NEWSLETTER_PREFERENCE_KEY, NewsletterPreference } from './newsletter-preference';
import { MemoryStorage } from './testing/memory-storage';

function preferenceOver(stored?: string): { storage: MemoryStorage; preference: NewsletterPreference } {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.setItem(NEWSLETTER_PREFERENCE_KEY, stored);
  return { storage, preference: new NewsletterPreference(() => storage) };
}

describe('the stored newsletter choice', () => {
  it.each([
    ['nothing stored', undefined, {}],
    ['the text "null"', 'null', {}],
    ['a text that is not JSON', '{firstSeenAt: 1', {}],
    ['a number', '42', {}],
    ['a JSON text', '"subscribed"', {}],
    ['an object', '{"firstSeenAt":5,"choice":"declined"}', { firstSeenAt: 5, choice: 'declined' }],
    ['an array, which is of object type', '[1]', [1]],
  ])('reads %s as %j', (_, stored, expected) => {
    expect(preferenceOver(stored).preference.read()).toEqual(expected);
  });

  it('keeps unknown keys and the order keys were first stored in when it rewrites the value', () => {
    const { storage, preference } = preferenceOver('{"extra":{"a":1},"firstSeenAt":7}');
    preference.setChoice('declined');
    preference.markFirstSeen(9);
    preference.setChoice('subscribed');
    expect(storage.getItem(NEWSLETTER_PREFERENCE_KEY)).toBe('{"extra":{"a":1},"firstSeenAt":9,"choice":"subscribed"}');
  });

  it('writes {firstSeenAt, choice} in that order over nothing stored, and over a stored value that is not an object', () => {
    for (const stored of [undefined, 'null', '"x"']) {
      const { storage, preference } = preferenceOver(stored);
      preference.markFirstSeen(1_700_000_000_000);
      preference.setChoice('declined');
      expect(storage.getItem(NEWSLETTER_PREFERENCE_KEY)).toBe('{"firstSeenAt":1700000000000,"choice":"declined"}');
    }
  });

  it('keeps the choice written over a stored array, which JSON would drop from an array', () => {
    const { preference } = preferenceOver('[1,2]');
    preference.setChoice('subscribed');
    expect(preference.choice()).toBe('subscribed');
  });

  it.each([
    ['"subscribed"', 'subscribed'],
    ['"declined"', 'declined'],
    ['"Subscribed"', null],
    ['"yes"', null],
    ['true', null],
    ['null', null],
  ])('reads a stored choice of %s as %s', (choice, expected) => {
    expect(preferenceOver(`{"choice":${choice}}`).preference.choice()).toBe(expected);
  });

  it.each([
    ['12', 12],
    ['"12"', null],
    ['null', null],
    ['1e999', null],
  ])('reads a stored firstSeenAt of %s as %s', (value, expected) => {
    expect(preferenceOver(`{"firstSeenAt":${value}}`).preference.firstSeenAt()).toBe(expected);
  });

  it('survives a storage that refuses every read and write, and one that cannot be reached', () => {
    const { storage, preference } = preferenceOver('{"choice":"subscribed"}');
    storage.failReads = true;
    storage.failWrites = true;
    expect(preference.read()).toEqual({});
    expect(preference.choice()).toBeNull();
    expect(() => preference.setChoice('declined')).not.toThrow();
    const unreachable = new NewsletterPreference(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(unreachable.firstSeenAt()).toBeNull();
    expect(() => unreachable.markFirstSeen(1)).not.toThrow();
  });

  it('lives under "ov_newsletter_v1" in local storage unless told otherwise', () => {
    localStorage.clear();
    new NewsletterPreference().setChoice('declined');
    expect(localStorage.getItem('ov_newsletter_v1')).toBe('{"choice":"declined"}');
  });
});
