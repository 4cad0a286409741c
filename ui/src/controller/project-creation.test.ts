import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../i18n/translate';
import { makeRig } from './testing/controller-rig';
import { audioFile } from './testing/audio-file';
import { settle } from './testing/settle';

describe('a new project', () => {
  it('asks where to keep it, clears the old one and is written 500 ms later', async () => {
    const rig = makeRig();
    await rig.savedProject('/a.ovp', { tracks: [{ file: audioFile('Bell.wav') }] });
    await rig.app.openFilePath('/a.ovp');
    rig.app.addToTimeline(rig.app.library[0]);
    rig.app.openNewProjectModal();
    expect(rig.app.newProjectWarning).toBe(translate('newProject.warning'));
    rig.app.newProjectName = '  Macbeth / 2026  ';
    rig.app.newProjectColor = '#00796b';
    rig.desktop.saveAnswers = [null, '/shows/Macbeth.ovp'];

    await rig.app.confirmNewProject();
    expect(rig.app.newProjectModalOpen).toBe(true);
    expect(rig.app.timeline).toHaveLength(1);
    // The old project's edit went to its own file before the dialog was shown.
    expect((await rig.documentAt('/a.ovp')).timeline).toHaveLength(1);

    await rig.app.confirmNewProject();
    expect(rig.desktop.saveDialogs.map((dialog) => dialog.defaultPath)).toEqual(['Macbeth _ 2026.ovp', 'Macbeth _ 2026.ovp']);
    expect(rig.app).toMatchObject({
      newProjectModalOpen: false,
      projectName: 'Macbeth / 2026',
      projectColor: '#00796b',
      autosavePath: '/shows/Macbeth.ovp',
      saveState: 'unsaved',
      currentCueIndex: -1,
    });
    expect(rig.app.library).toEqual([]);
    expect(rig.app.timeline).toEqual([]);
    expect(rig.desktop.files.has('/shows/Macbeth.ovp')).toBe(false);
    await new Promise((resolve) => setTimeout(resolve, 600));
    await settle();
    expect((await rig.documentAt('/shows/Macbeth.ovp')).name).toBe('Macbeth / 2026');
    const created = (await rig.logLines()).find((line) => line.message === 'Novo projeto criado');
    expect(created?.context).toEqual({ name: 'Macbeth / 2026', path: '/shows/Macbeth.ovp' });
  });

  it.each([[''], ['   '], ['x'.repeat(81)]])('refuses the name %j and keeps the dialog open', async (name) => {
    const rig = makeRig();
    rig.app.openNewProjectModal();
    rig.app.newProjectName = name;
    await rig.app.confirmNewProject();
    expect(rig.app.newProjectNameError).toBe(true);
    expect(rig.app.newProjectModalOpen).toBe(true);
    expect(rig.desktop.saveDialogs).toEqual([]);
  });
});

describe('the example project', () => {
  const assets = [
    'Sino de Cena.mp3', 'Aplausos.mp3', 'Chuva (loop).mp3', 'Batida na Porta.mp3', 'Campainha.mp3',
    'Relógio.mp3', 'Vento (loop).mp3', 'Apito.mp3', 'Compositor - Peça.mp3', 'Compositor - Sonata (Allegro).mp3',
  ].map((name, i) => ({ name, bytes: new TextEncoder().encode(name.padEnd(1000 + i * 10, '.')) }));

  it('has ten cues in the assets order; three loop and the applause plays its first six seconds', async () => {
    const rig = makeRig();
    rig.desktop.exampleAssets = assets;
    rig.desktop.saveAnswers = ['/shows/example.ovp'];
    await rig.app.materializeExampleProject();
    expect(rig.desktop.saveDialogs).toEqual([
      { defaultPath: `${translate('example.projectName')}.ovp`, extension: 'ovp' },
    ]);
    expect(rig.app.projectName).toBe(translate('example.projectName'));
    expect(rig.app.projectColor).toBe('#00796b');
    expect(rig.app.timeline.map((cue) => cue.name)).toEqual(assets.map((asset) => asset.name.replace(/\.mp3$/, '')));
    expect(rig.app.timeline.filter((cue) => cue.loop).map((cue) => cue.name)).toEqual(['Chuva (loop)', 'Relógio', 'Vento (loop)']);
    expect(rig.app.timeline.find((cue) => cue.name === 'Aplausos')).toMatchObject({ start: 0, end: 6, loop: false });
    expect(rig.app.trackSettings['Aplausos']).toEqual({ loop: false, start: 0, end: 6 });
    expect(rig.app.library.every((item) => item.blob.type === 'audio/mpeg')).toBe(true);
    expect(rig.app.saveState).toBe('unsaved');

    await rig.app._autosave.flushPending();
    expect((await rig.documentAt('/shows/example.ovp')).tracks).toHaveLength(10);
    expect(rig.desktop.recent[0]).toMatchObject({ path: '/shows/example.ovp', color: '#00796b' });
  });

  it('cancelled changes nothing', async () => {
    const rig = makeRig();
    rig.desktop.exampleAssets = assets;
    rig.app.projectName = 'Kept';
    await rig.app.materializeExampleProject();
    expect(rig.app.projectName).toBe('Kept');
    expect(rig.app.autosavePath).toBeNull();
  });

  it('audio that cannot be read is reported, and the empty project is still written', async () => {
    const rig = makeRig();
    rig.desktop.exampleAssets = { fails: new Error('ENOENT: example-project/Apito.mp3') };
    rig.desktop.saveAnswers = ['/shows/example.ovp'];
    await rig.app.materializeExampleProject();
    expect(rig.app.appModal?.message).toBe(
      translate('modal.openProjectFailed', { detail: 'ENOENT: example-project/Apito.mp3' }),
    );
    await rig.app._autosave.flushPending();
    expect((await rig.documentAt('/shows/example.ovp')).timeline).toEqual([]);
  });
});
