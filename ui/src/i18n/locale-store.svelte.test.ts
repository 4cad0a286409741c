import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { currentLocale, setLocale } from './locale-store.svelte';
import { translate } from './translate';

afterEach(() => {
  setLocale('pt-BR');
  localStorage.clear();
});

describe('a change of language', () => {
  it('refreshes every reader of a text or of the language', () => {
    setLocale('pt-BR');
    const texts: string[] = [];
    const locales: string[] = [];
    const stop = $effect.root(() => {
      $effect(() => {
        texts.push(translate('menu.settings'));
      });
      $effect(() => {
        locales.push(currentLocale());
      });
    });
    flushSync();
    setLocale('en');
    flushSync();
    setLocale('en');
    flushSync();
    stop();
    expect(texts).toEqual(['Configurações', 'Settings']);
    expect(locales).toEqual(['pt-BR', 'en']);
  });
});
