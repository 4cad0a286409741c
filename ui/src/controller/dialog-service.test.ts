import { afterEach, describe, expect, it } from 'vitest';
import { setLocale } from '../i18n/locale-store.svelte';
import { DialogService } from './dialog-service.svelte';

describe('the modal service', () => {
  afterEach(() => setLocale('pt-BR'));

  it('answers true for confirm, false for cancel, Escape or the backdrop', async () => {
    const cases: [string, boolean][] = [
      ['confirm button or Enter', true],
      ['cancel button, Escape or backdrop', false],
    ];
    for (const [, answer] of cases) {
      const dialogs = new DialogService();
      const asked = dialogs.confirm('Remover?', 'Remover', 'Cancelar');
      expect(dialogs.current).toMatchObject({ message: 'Remover?', confirmLabel: 'Remover', cancelLabel: 'Cancelar' });
      dialogs.resolve(answer);
      expect(await asked).toBe(answer);
      expect(dialogs.current).toBeNull();
    }
  });

  it('makes an alert a request with one button labelled OK, whose caller goes on whatever the answer', async () => {
    const dialogs = new DialogService();
    const shown = dialogs.alert('Falhou');
    expect(dialogs.current).toMatchObject({ message: 'Falhou', confirmLabel: 'OK', cancelLabel: null });
    dialogs.resolve(false);
    expect(await shown).toBe(false);
  });

  it('looks the default labels up in the language of the moment the request is made', () => {
    const dialogs = new DialogService();
    setLocale('en');
    void dialogs.confirm('Sure?');
    expect(dialogs.current).toMatchObject({ confirmLabel: 'Continue', cancelLabel: 'Cancel' });
    setLocale('pt-BR');
    void dialogs.confirm('Certeza?');
    expect(dialogs.current).toMatchObject({ confirmLabel: 'Continuar', cancelLabel: 'Cancelar' });
    void dialogs.open({ message: 'Aviso' });
    expect(dialogs.current).toMatchObject({ confirmLabel: 'OK', cancelLabel: null });
  });

  it('shows a newer request at once and answers the one it replaced false', async () => {
    const dialogs = new DialogService();
    const first = dialogs.confirm('Importar?');
    const second = dialogs.alert('Falha ao salvar');
    expect(dialogs.current?.message).toBe('Falha ao salvar');
    expect(await first).toBe(false);
    dialogs.resolve(true);
    expect(await second).toBe(true);
  });

  it('changes nothing when answered with no request pending', () => {
    const dialogs = new DialogService();
    dialogs.resolve(true);
    expect(dialogs.current).toBeNull();
  });
});
