import { describe, expect, it, vi } from 'vitest';
import { makeRig } from './testing/controller-rig';
import { decodedItem } from './testing/decoded-item';

describe('marking the project unsaved', () => {
  it('accepts an empty project name as it is and arms the desktop autosave', () => {
    const { app, autosaveArms } = makeRig({ kind: 'desktop' });
    app.setProjectName('');
    expect(app.projectName).toBe('');
    expect([app.saveState, autosaveArms()]).toEqual(['unsaved', 1]);
    app.setProjectName('  Ensaio  ');
    expect(app.projectName).toBe('  Ensaio  ');
    app.setProjectColor('#00897b');
    expect(app.projectColor).toBe('#00897b');
    expect(autosaveArms()).toBe(3);
  });

  it('in the browser kinds stores the cue list and the trims at once and counts as saved', async () => {
    const { app, timelineStore, trackSettingsStore } = makeRig({ kind: 'dev-browser' });
    app.addToTimeline(decodedItem('Apito', 3));
    expect(app.saveState).toBe('saved');
    expect(app.lastSavedAt).toBeInstanceOf(Date);
    expect(await timelineStore.load()).toBe(app.timeline);
    app.updateCueSettings(app.timeline[0].id, { end: 2 });
    expect(await trackSettingsStore.load()).toEqual({ Apito: { loop: false, start: 0, end: 2 } });
  });

  it('in the browser kinds waits for the name and colour to be stored, without touching the save time', async () => {
    const { app, projectMetaStore } = makeRig({ kind: 'dev-browser' });
    let finish!: () => void;
    vi.spyOn(projectMetaStore, 'save').mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    const stored = app._changes.persistMeta();
    app.projectName = 'Estreia';
    expect(app.saveState).toBe('unsaved');
    finish();
    await stored;
    expect(app.saveState).toBe('saved');
    expect(app.lastSavedAt).toBeNull();
  });

  it('in the web demo works in memory only and stays idle', async () => {
    const { app, timelineStore, projectMetaStore } = makeRig({ kind: 'demo' });
    const track = decodedItem('Sino', 2);
    app.addToTimeline(track);
    app.addToTimeline(track);
    app.updateCueSettings(app.timeline[0].id, { loop: true });
    app.reorderTimeline(app.timeline[1].id, app.timeline[0].id);
    app.removeFromTimeline(app.timeline[0].id);
    app.setProjectName('Demo');
    expect(app.timeline).toHaveLength(1);
    expect(app.trackSettings).toEqual({ Sino: { loop: true, start: 0, end: 2 } });
    expect([app.saveState, app.lastSavedAt]).toEqual(['idle', null]);
    expect(await timelineStore.load()).toEqual([]);
    expect((await projectMetaStore.load()).name).toBe('');
  });
});
