import { fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { translate } from '../i18n/translate';
import type { Cue } from '../model/cue';
import CueEffectsPanel from './CueEffectsPanel.svelte';
import { showRig } from '../controller/testing/show-rig';

/** The panel of the first cue, re-rendered as the controller replaces the cue. */
async function panel(fields: Partial<Cue> = {}) {
  const rig = await showRig({ tracks: ['Alpha'] });
  const id = rig.app.timeline[0].id;
  if (Object.keys(fields).length > 0) rig.app.updateCueSettings(id, fields);
  const view = render(CueEffectsPanel, { props: { app: rig.app, cue: rig.app.timeline[0] } });
  const cue = () => rig.app.timeline[0];
  const sync = () => {
    view.rerender({ app: rig.app, cue: cue() });
    flushSync();
  };
  return { rig, view, cue, sync, root: view.container.querySelector('.cue-fx-panel')! };
}

const chip = (root: Element, key: string) =>
  [...root.querySelectorAll<HTMLButtonElement>('.fx-chip')].find((button) => button.textContent?.trim() === translate(key))!;
const blocks = (root: Element) => [...root.querySelectorAll<HTMLElement>('.fx-params')].map((block) => block.dataset.fx);

afterEach(() => document.body.replaceChildren());

describe('the cue effects panel', () => {
  it('shows every chip off and no block for a new cue; the fade chip gives 1.0 s each way', async () => {
    const { root, cue, sync } = await panel();
    const chips = [...root.querySelectorAll('.fx-chip')].map((button) => button.textContent?.trim());
    expect(chips).toEqual(['fade', 'reverb', 'distortion', 'delay', 'chorus', 'eq'].map((kind) => translate(`cue.fx.${kind}`)));
    expect(root.querySelectorAll('.fx-chip.on')).toHaveLength(0);
    expect(blocks(root)).toEqual([]);

    await fireEvent.click(chip(root, 'cue.fx.fade'));
    sync();
    expect(cue()).toMatchObject({ fadeInSec: 1, fadeOutSec: 1, fx: { fade: { on: true } } });
    expect(blocks(root)).toEqual(['fade']);
    expect([...root.querySelectorAll('.fx-readout')].map((el) => el.textContent)).toEqual(['1.0 s', '1.0 s']);
    // One active effect: no hint and no order control.
    expect(root.querySelector('.fx-order-hint')).toBeNull();
    expect(root.querySelector('.fx-order')).toBeNull();
  });

  it('orders fade and reverb with the buttons, the outer ones disabled', async () => {
    const { root, cue, sync } = await panel({ fadeInSec: 2, fx: { reverb: { on: true, mix: 0.35, size: 0.55 } } });
    expect(blocks(root)).toEqual(['fade', 'reverb']);
    expect(root.querySelector('.fx-order-hint')?.textContent).toBe(translate('cue.fx.orderHint'));
    const [fadeUp, fadeDown, reverbUp, reverbDown] = [...root.querySelectorAll<HTMLButtonElement>('.fx-move')];
    expect([fadeUp.disabled, fadeDown.disabled, reverbUp.disabled, reverbDown.disabled]).toEqual([true, false, false, true]);
    expect(root.querySelector('.fx-params')!.getAttribute('draggable')).toBeNull();

    await fireEvent.click(reverbUp);
    sync();
    expect(cue().fx?.order?.slice(0, 2)).toEqual(['reverb', 'fade']);
    expect(blocks(root)).toEqual(['reverb', 'fade']);
  });

  it('writes a slider at once: the chorus rate at 12 reads 1.2 Hz', async () => {
    const { root, cue, sync } = await panel();
    await fireEvent.click(chip(root, 'cue.fx.chorus'));
    sync();
    const rate = root.querySelectorAll<HTMLInputElement>('.fx-slider input')[1];
    rate.value = '12';
    await fireEvent.input(rate);
    sync();
    expect(cue().fx?.chorus).toEqual({ on: true, depthMs: 6, rateHz: 1.2 });
    expect(root.querySelectorAll('.fx-readout')[1].textContent).toBe('1.2 Hz');
  });

  it('keeps its clicks from the row', async () => {
    const { root } = await panel();
    let reached = false;
    document.addEventListener('click', () => (reached = true), { once: true });
    await fireEvent.click(root);
    expect(reached).toBe(false);
  });
});

