import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setLocale } from '../i18n/locale-store.svelte';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';

const until = (check: () => void) => vi.waitFor(check, { timeout: 2000, interval: 2 });

// Texts are asserted in Brazilian Portuguese, whatever language the test machine reports.
beforeEach(() => setLocale('pt-BR'));

describe('a flow refused by a capability flag', () => {
  it('in the web demo logs the refusal, shows the desktop-only alert and changes nothing else', async () => {
    const { app, logLines } = makeRig({ kind: 'demo' });
    await app.handleImportFiles([audioFile('Aplausos.mp3')]);
    expect(app.library).toEqual([]);
    expect(app.busyProgress).toBeNull();
    expect(app.saveState).toBe('idle');
    expect(app.appModal).toMatchObject({
      message: 'Disponível no app desktop. A demonstração usa somente os áudios de exemplo.',
      confirmLabel: 'OK',
      cancelLabel: null,
    });
    expect(await logLines()).toMatchObject([
      { level: 'info', message: 'Ação indisponível neste ambiente', context: { capability: 'importAudio' } },
    ]);
  });

  it('passes where the flag is set', () => {
    const { app } = makeRig({ kind: 'desktop' });
    expect(app._allowed('createProject')).toBe(true);
    expect(app.appModal).toBeNull();
  });
});

describe('the library search and the preview buttons', () => {
  it('finds a track by its letters in order, accents and case ignored', () => {
    const { app } = makeRig({ kind: 'demo' });
    expect(app.matchesSearch('abt', 'Abertura')).toBe(true);
    expect(app.matchesSearch('relogio', 'Relógio')).toBe(true);
    expect(app.matchesSearch('tba', 'Abertura')).toBe(false);
  });

  it('ignores the preview button while an update installs, but a click on the bar still seeks and starts', async () => {
    const { app, previewElement } = makeRig({ kind: 'demo' });
    app._pipeline.register({ key: 'lib_a.wav_1', name: 'a', size: 1, blob: new File(['a'], 'a.wav') });
    const item = app.library[0];
    app.togglePreview(item);
    await until(() => expect(app.previewPlaying).toBe(true));
    app.togglePreview(item);
    await until(() => expect(app.previewPlaying).toBe(false));
    previewElement.duration = 10;

    app.restartLocked = true;
    app.togglePreview(item);
    expect(previewElement.paused).toBe(true);
    app.seekPreview(item, 0.3);
    expect(previewElement.currentTime).toBe(3);
    await until(() => expect(app.previewPlaying).toBe(true));
    expect(app.previewProgressPct).toBe(30);
  });
});
