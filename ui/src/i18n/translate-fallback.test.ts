import { describe, expect, it, vi } from 'vitest';

// An English table that lacks most keys, the way a table under translation would.
vi.mock('./en-table', () => ({ EN: { 'modal.ok': 'Okay', 'menu.help': '' } }));

const { setLocale } = await import('./locale-store.svelte');
const { translate } = await import('./translate');

describe('a text missing from the English table', () => {
  it('is taken from the Brazilian-Portuguese one', () => {
    setLocale('en');
    expect(translate('modal.ok')).toBe('Okay');
    expect(translate('modal.cancel')).toBe('Cancelar');
    expect(translate('progress.importing', { done: 1, total: 2 })).toBe('Importando áudios… 1/2');
  });

  it('is not taken from there when English holds an empty text', () => {
    setLocale('en');
    expect(translate('menu.help')).toBe('');
  });
});
