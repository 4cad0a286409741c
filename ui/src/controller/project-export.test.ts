import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';

describe('saving and exporting', () => {
  it('the desktop save command with no open project answers not ok and writes nothing', async () => {
    const rig = makeRig();
    expect(await rig.app.handleSaveProject()).toEqual({ ok: false });
    expect(rig.desktop.writes).toEqual([]);
    expect(rig.app.appModal).toBeNull();
  });

  it('the complete export writes every library item with its progress, and leaves the project alone', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { name: 'Show', tracks: [{ file: audioFile('One.wav') }, { file: audioFile('Two.mp3') }] });
    await rig.app.openFilePath('/a.ovp');
    rig.desktop.saveAnswers = ['/out/Show.ove'];
    const strip: string[] = [];
    const exportProject = rig.files.exportProject.bind(rig.files);
    vi.spyOn(rig.files, 'exportProject').mockImplementation(async (input) => {
      strip.push(rig.app.busyProgress!.label);
      return exportProject({
        ...input,
        onProgress: (done, total) => {
          input.onProgress!(done, total);
          strip.push(rig.app.busyProgress!.label);
        },
      });
    });
    expect(await rig.app.handleCompleteExport()).toEqual({ ok: true });
    expect(strip).toEqual([0, 1, 2].map((done) => translate('progress.exporting', { done, total: 2 })));
    expect(rig.desktop.saveDialogs).toEqual([{ defaultPath: 'Show.ove', extension: 'ove' }]);
    expect(rig.app.busyProgress).toBeNull();
    expect(rig.app.autosavePath).toBe('/a.ovp');
    const entries = await rig.files.importProject(await rig.desktop.readProjectFile('/out/Show.ove'));
    expect(entries.files.map((file) => file.name)).toEqual(['One.wav', 'Two.mp3']);
    const log = (await rig.logLines()).find((line) => line.message === 'Exportação completa gerada');
    expect(log?.context).toEqual({ path: '/out/Show.ove', tracks: 2 });
  });

  it('a failed complete export alerts and holds the strip until the alert is answered', async () => {
    const rig = makeRig();
    rig.desktop.saveAnswers = ['/out/x.ove'];
    rig.desktop.writeFailure = new Error('read-only');
    const exporting = rig.app.handleCompleteExport();
    await settle();
    expect(rig.app.appModal?.message).toBe(translate('modal.completeExportFailed', { detail: 'read-only' }));
    expect(rig.app.busyProgress).not.toBeNull();
    rig.app.resolveAppModal(false);
    expect(await exporting).toEqual({ ok: false });
    expect(rig.app.busyProgress).toBeNull();
  });

  it('in a browser kind the save is a download of a complete export', async () => {
    const rig = makeRig({ kind: 'dev-browser' });
    rig.app.projectName = 'Ensaio';
    await rig.app.handleImportFiles([audioFile('Bell.wav')]);
    expect(await rig.app.handleSaveProject()).toEqual({ ok: true });
    expect(rig.downloads.map((download) => download.fileName)).toEqual(['Ensaio.ove']);
    const result = await rig.files.importProject(new File([rig.downloads[0].bytes as BlobPart], 'Ensaio.ove'));
    expect(result.files.map((file) => file.name)).toEqual(['Bell.wav']);
  });
});
