import { describe, expect, it } from 'vitest';
import { makeRig } from './testing/controller-rig';

describe('the audio settings every run starts with', () => {
  it.each([
    [120, 0.12],
    [0, 0.06],
    [Number.NaN, 0.06],
  ])('a fade of %d ms keeps the field and gives the engine %d s', (ms, seconds) => {
    const { app, engine } = makeRig({ kind: 'demo' });
    app.setFadeMs(ms);
    expect(app.fadeMs).toBe(ms);
    expect(engine.fadeSeconds).toBe(seconds);
  });

  it('switches the auto-leveller and sets the master volume of the engine and the preview', () => {
    const { app, engine } = makeRig({ kind: 'demo' });
    app.setAutoLevelEnabled(false);
    app.setMasterVolumePct(40);
    expect([app.autoLevelEnabled, engine.autoLevelEnabled]).toEqual([false, false]);
    expect([app.masterVolumePct, engine.masterVolume, app.preview.targetVolume]).toEqual([40, 40, 0.4]);
  });
});
