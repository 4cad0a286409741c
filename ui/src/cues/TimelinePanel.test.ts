import { fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { translate } from '../i18n/translate';
import TimelinePanel from './TimelinePanel.svelte';
import { CUE_TAG_COLORS } from './cue-tag-colors';
import { showRig } from '../controller/testing/show-rig';

async function screen(tracks?: string[]) {
  const rig = await showRig(tracks ? { tracks } : {});
  const view = render(TimelinePanel, { props: { app: rig.app } });
  const rows = () => [...view.container.querySelectorAll<HTMLElement>('.cue-item')];
  const row = (index: number) => rows()[index];
  return { ...rig, view, rows, row };
}

async function commit(field: HTMLInputElement | HTMLTextAreaElement, value: string): Promise<void> {
  field.value = value;
  await fireEvent.change(field);
  flushSync();
}

afterEach(() => document.body.replaceChildren());

describe('the cue rows', () => {
  it('show the key badges of the first twenty rows: the tenth 0, the eleventh Q, none on the twenty-first', async () => {
    const names = Array.from({ length: 21 }, (_, i) => `Cue ${String(i + 1).padStart(2, '0')}`);
    const { row } = await screen(names);
    expect(row(0).querySelector('.cue-key')?.textContent).toBe('1');
    expect(row(9).querySelector('.cue-key')?.textContent).toBe('0');
    expect(row(10).querySelector('.cue-key')?.textContent).toBe('Q');
    expect(row(10).querySelector('.cue-key')?.getAttribute('title')).toBe(translate('timeline.shortcutTitle', { key: 'Q' }));
    expect(row(20).querySelector('.cue-key')).toBeNull();
    expect(row(20).querySelector('.cue-key-empty')).not.toBeNull();
    expect(row(20).querySelector('.cue-index')?.textContent).toBe('21');
  });

  it('mark a cue whose track is missing, without a slider, and a click still makes it current', async () => {
    const { app, row } = await screen();
    app.library.splice(1, 1);
    flushSync();
    expect(row(1).querySelector('.ov-badge-danger')?.textContent?.trim()).toBe(translate('timeline.missing'));
    expect(row(0).querySelector('.ov-badge-neutral')?.textContent?.trim()).toBe(translate('timeline.available'));
    expect(row(1).querySelector('.trim-slider')).toBeNull();
    await fireEvent.click(row(1).querySelector('.cue-name')!);
    flushSync();
    expect(app.currentCueIndex).toBe(1);
    expect(row(1).classList.contains('current')).toBe(true);
  });

  it('store an emptied end as null and letters in the start as 0', async () => {
    const { app, row } = await screen();
    await commit(row(0).querySelector<HTMLInputElement>('.end-in')!, '7.25');
    expect(app.timeline[0].end).toBe(7.25);
    expect(row(0).querySelector<HTMLInputElement>('.end-in')!.value).toBe('7.3');
    await commit(row(0).querySelector<HTMLInputElement>('.end-in')!, '');
    expect(app.timeline[0].end).toBeNull();
    await commit(row(0).querySelector<HTMLInputElement>('.start-in')!, '2.5');
    expect(app.timeline[0].start).toBe(2.5);
    await commit(row(0).querySelector<HTMLInputElement>('.start-in')!, 'abc');
    expect(app.timeline[0].start).toBe(0);
  });

  it('tag a cue from the pop-up, and the eighth colour removes the tag', async () => {
    const { app, row } = await screen();
    await fireEvent.click(row(0).querySelector('.cue-tag-btn')!);
    flushSync();
    const options = () => [...document.querySelectorAll<HTMLButtonElement>('.cue-tag-popover .color-option')];
    expect(options().map((button) => button.title)).toEqual([...CUE_TAG_COLORS]);
    expect(options()[7].classList.contains('selected')).toBe(true);
    await fireEvent.click(options()[0]);
    flushSync();
    expect(app.timeline[0].tagColor).toBe('#4e8fd1');
    expect(row(0).classList.contains('cue-tagged')).toBe(true);
    expect(row(0).style.getPropertyValue('--cue-tag')).toBe('#4e8fd1');
    expect(row(0).querySelector('.cue-tag-btn')!.classList.contains('cue-tag-btn-set')).toBe(true);
    expect(document.querySelector('.cue-tag-popover')).toBeNull();

    await fireEvent.click(row(0).querySelector('.cue-tag-btn')!);
    flushSync();
    expect(options()[0].classList.contains('selected')).toBe(true);
    await fireEvent.click(options()[7]);
    flushSync();
    expect(app.timeline[0].tagColor).toBeNull();
    expect(row(0).classList.contains('cue-tagged')).toBe(false);
    expect(app.currentCueIndex).toBe(-1);
  });

  it('store a note of blanks as null and keep the blanks around a word', async () => {
    const { app, row } = await screen();
    await fireEvent.click(row(0).querySelectorAll('.cue-icon-btn')[0]);
    flushSync();
    const note = row(0).querySelector<HTMLTextAreaElement>('.cue-extra .cue-note-strip .cue-note-input')!;
    expect(note.placeholder).toBe(translate('cue.note.placeholder'));
    await commit(note, '   ');
    expect(app.timeline[0].note).toBeNull();
    expect(row(0).querySelectorAll('.cue-icon-btn')[0].classList.contains('cue-icon-btn-active')).toBe(false);
    await commit(note, '  cue the rain  ');
    expect(app.timeline[0].note).toBe('  cue the rain  ');
    expect(row(0).querySelectorAll('.cue-icon-btn')[0].classList.contains('cue-icon-btn-active')).toBe(true);
    expect(app.currentCueIndex).toBe(-1);
  });

  it('ask before removing a cue, and a cancel keeps it', async () => {
    const { app, row, rows } = await screen();
    await fireEvent.click(row(1).querySelector('.cue-remove')!);
    expect(app.appModal?.message).toBe(translate('timeline.removeConfirm', { name: 'Bravo' }));
    app.resolveAppModal(false);
    await Promise.resolve();
    flushSync();
    expect(rows()).toHaveLength(3);
    await fireEvent.click(row(1).querySelector('.cue-remove')!);
    app.resolveAppModal(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    flushSync();
    expect(app.timeline.map((cue) => cue.name)).toEqual(['Alpha', 'Charlie']);
    expect(app.currentCueIndex).toBe(-1);
  });

  it('start the cue from its name, number and handle, never from the loop box, a time field or a button', async () => {
    const { app, row, engine } = await screen();
    for (const selector of ['.loop-chk input', '.loop-chk', '.start-in', '.end-in', '.cue-icon-btn']) {
      await fireEvent.click(row(2).querySelector(selector)!);
    }
    expect(engine.plays).toHaveLength(0);
    expect(app.currentCueIndex).toBe(-1);
    await fireEvent.click(row(2).querySelector('.cue-name')!);
    flushSync();
    expect(app.currentCueIndex).toBe(2);
    expect(row(2).classList.contains('playing')).toBe(true);
    await fireEvent.click(row(0).querySelector('.cue-index')!);
    expect(app.currentCueIndex).toBe(0);
  });

  it('set the loop at once, and show the effects button active with an effect on', async () => {
    const { app, row } = await screen();
    const box = row(0).querySelector<HTMLInputElement>('.loop-chk input')!;
    box.checked = true;
    await fireEvent.change(box);
    expect(app.timeline[0].loop).toBe(true);
    const fx = () => row(0).querySelectorAll('.cue-icon-btn')[1];
    expect(fx().classList.contains('cue-icon-btn-active')).toBe(false);
    app.updateCueSettings(app.timeline[0].id, { fadeOutSec: 2 });
    flushSync();
    expect(fx().classList.contains('cue-icon-btn-active')).toBe(true);
    await fireEvent.click(fx());
    flushSync();
    expect(row(0).querySelector('.cue-extra .cue-fx-panel')).not.toBeNull();
  });
});

describe('the cue list panel', () => {
  it('shows its title and hint with the full hint as tooltip', async () => {
    const { view } = await screen();
    const panel = view.container.querySelector('.panel.timeline-panel')!;
    expect(panel.querySelector('.timeline-header h2')?.textContent).toBe(translate('timeline.title'));
    const hint = panel.querySelector('.timeline-header .hint')!;
    expect([hint.textContent, hint.getAttribute('title')]).toEqual([translate('timeline.hint'), translate('timeline.hintFull')]);
  });
});
