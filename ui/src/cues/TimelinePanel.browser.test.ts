import '../kit/style.css';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { page, userEvent } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import { fontsLoaded } from '../kit/testing/fonts-loaded';
import { laidOutHeights } from '../kit/testing/laid-out-heights';
import TimelinePanel from './TimelinePanel.svelte';
import { centre, emulateTouchScreen, mouseClick, mouseDrag } from './testing/real-input';
import { showRig } from '../controller/testing/show-rig';

const frames = async (count = 2) => {
  for (let i = 0; i < count; i++) await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
};

async function screen(tracks?: string[], height = 800) {
  await page.viewport(1280, height);
  const rig = await showRig(tracks ? { tracks } : {});
  const host = document.createElement('div');
  // The list scrolls inside a column of the window's height, as on the work screen.
  host.className = 'main-column';
  host.style.height = `${height}px`;
  document.body.style.margin = '0';
  document.body.append(host);
  await render(TimelinePanel, { props: { app: rig.app }, target: host });
  await fontsLoaded();
  await frames();
  const rows = () => [...host.querySelectorAll<HTMLElement>('.cue-item')];
  const names = () => rig.app.timeline.map((cue) => cue.name);
  return { ...rig, host, rows, names };
}

afterEach(async () => {
  document.body.replaceChildren();
  await emulateTouchScreen(false);
});

describe('the cue list in a real browser', () => {
  it('reorders rows dragged by their handles: first onto third, then third onto first', async () => {
    const { rows, names } = await screen();
    await userEvent.dragAndDrop(rows()[0].querySelector('.cue-handle')!, rows()[2]);
    expect(names()).toEqual(['Bravo', 'Charlie', 'Alpha']);
    await frames();
    expect(rows().map((row) => row.querySelector('.cue-name')!.textContent)).toEqual(['Bravo', 'Charlie', 'Alpha']);
    expect(rows().some((row) => row.classList.contains('dragging') || row.classList.contains('drag-over'))).toBe(false);
    await userEvent.dragAndDrop(rows()[2].querySelector('.cue-handle')!, rows()[0]);
    expect(names()).toEqual(['Alpha', 'Bravo', 'Charlie']);
  });

  it('does not drag a row taken by its name', async () => {
    const { rows, names } = await screen();
    await userEvent.dragAndDrop(rows()[0].querySelector('.cue-name')!, rows()[2]);
    expect(names()).toEqual(['Alpha', 'Bravo', 'Charlie']);
  });

  it('moves no cue when text selected in a note or a time field is dragged, also back into its field', async () => {
    const { rows, names, app } = await screen();
    await userEvent.click(rows()[0].querySelectorAll('.cue-icon-btn')[0]);
    const note = rows()[0].querySelector<HTMLTextAreaElement>('.cue-note-input')!;
    note.value = 'Wait for the bell';
    const start = rows()[1].querySelector<HTMLInputElement>('.start-in')!;
    const near = { x: 12, y: 8 };
    const cases: [string, HTMLInputElement | HTMLTextAreaElement, Element][] = [
      ['note onto a later row', note, rows()[2]],
      ['note back into itself', note, note],
      ['time field onto a later row', start, rows()[2]],
      ['time field back into itself', start, start],
    ];
    for (const [label, field, target] of cases) {
      field.focus();
      field.select();
      await userEvent.dragAndDrop(field, target, { sourcePosition: near, targetPosition: near });
      await frames();
      expect(names(), label).toEqual(['Alpha', 'Bravo', 'Charlie']);
      expect(rows().some((row) => row.classList.contains('dragging') || row.classList.contains('drag-over')), label).toBe(false);
    }
    // The dragged text is still text: no cue id was put in its place.
    expect(note.value).not.toContain(app.timeline[0].id);
    expect(start.value).not.toContain(app.timeline[1].id);
    // The handle still reorders afterwards.
    await userEvent.dragAndDrop(rows()[0].querySelector('.cue-handle')!, rows()[2]);
    expect(names()).toEqual(['Bravo', 'Charlie', 'Alpha']);
  });

  it.each([
    { move: 'up', dragged: 2, target: 0, opens: 'above' },
    { move: 'down', dragged: 0, target: 1, opens: 'below' },
  ])('opens 56 px $opens the target of a row moved $move, where it will land, and fades the dragged one', async ({ dragged, target, opens }) => {
    const { rows, host } = await screen();
    const list = host.querySelector('.timeline-list')!;
    const tops = () => rows().map((row) => row.getBoundingClientRect().top);
    const before = tops();
    const data = new DataTransfer();
    rows()[dragged].dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
    list.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data, clientY: centre(rows()[target]).y }));
    flushSync();
    expect(rows()[target].classList.contains('drag-over')).toBe(true);
    expect(rows()[dragged].classList.contains('dragging')).toBe(true);
    // Both ease in; a loaded machine may take longer than the transition's own time.
    await expect.poll(() => getComputedStyle(rows()[dragged]).opacity).toBe('0.4');
    // The rows at and after the landing place move down by the space; the others stay.
    const landing = opens === 'above' ? target : target + 1;
    const shifted = before.map((_, i) => (i >= landing ? 56 : 0));
    await expect.poll(() => tops().map((top, i) => Math.round(top - before[i]))).toEqual(shifted);
    rows()[dragged].dispatchEvent(new DragEvent('dragend', { bubbles: true }));
  });

  it('accepts a row drag as it enters each element of a row, so a release right after takes the drop; a text drag is not accepted', async () => {
    const { rows, host } = await screen();
    const list = host.querySelector('.timeline-list')!;
    const enter = (target: Element, data: DataTransfer) => {
      const event = new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: data, clientY: centre(rows()[0]).y });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    const rowDrag = new DataTransfer();
    rows()[2].dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: rowDrag }));
    expect([rows()[0], rows()[0].querySelector('.cue-name')!, list].map((target) => enter(target, rowDrag))).toEqual([true, true, true]);
    rows()[2].dispatchEvent(new DragEvent('dragend', { bubbles: true }));
    // A text drag out of a field starts no row drag, and the list leaves it to the page.
    expect(enter(rows()[0].querySelector('.cue-name')!, new DataTransfer())).toBe(false);
  });

  it('drops a row on the one under the pointer when the list scrolled during the drag', async () => {
    const { rows, app, host } = await screen(
      Array.from({ length: 30 }, (_, i) => `Cue ${i + 1}`),
      600,
    );
    const panel = host.querySelector<HTMLElement>('.timeline-panel')!;
    expect(panel.scrollHeight).toBeGreaterThan(panel.clientHeight);
    panel.scrollTop = panel.scrollHeight;
    await frames();
    const data = new DataTransfer();
    const dragged = rows()[27];
    dragged.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
    // Held near the list's top edge, the list scrolls back under the pointer.
    panel.scrollTop = 0;
    await frames();
    const target = rows()[1];
    for (const type of ['dragenter', 'dragover', 'drop'])
      target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientY: centre(target).y }));
    dragged.dispatchEvent(new DragEvent('dragend', { bubbles: true }));
    expect(app.timeline.findIndex((cue) => cue.name === 'Cue 28')).toBe(1);
  });

  it('reorders effect blocks by their grips', async () => {
    const { rows, app } = await screen();
    app.updateCueSettings(app.timeline[0].id, {
      fadeInSec: 1,
      fx: { reverb: { on: true, mix: 0.3, size: 0.5 }, eq: { on: true, lowDb: 0, midDb: 0, highDb: 0 } },
    });
    await userEvent.click(rows()[0].querySelectorAll('.cue-icon-btn')[1]);
    const blocks = () => [...rows()[0].querySelectorAll<HTMLElement>('.fx-params')].map((block) => block.dataset.fx);
    expect(blocks()).toEqual(['fade', 'reverb', 'eq']);
    const grip = (kind: string) => rows()[0].querySelector(`.fx-params[data-fx="${kind}"] .fx-grip`)!;
    const block = (kind: string) => rows()[0].querySelector(`.fx-params[data-fx="${kind}"]`)!;
    await userEvent.dragAndDrop(grip('eq'), block('fade'));
    expect(blocks()).toEqual(['eq', 'fade', 'reverb']);
    await userEvent.dragAndDrop(grip('eq'), block('reverb'));
    expect(blocks()).toEqual(['fade', 'reverb', 'eq']);
    expect(app.timeline.map((cue) => cue.name)).toEqual(['Alpha', 'Bravo', 'Charlie']);
    expect(app.currentCueIndex).toBe(-1);
  });

  it('a click on a trim handle, the loop box or a time field does not start the cue; one on the name does', async () => {
    const { rows, app, engine } = await screen();
    const row = rows()[1];
    for (const target of [row.querySelector('.trim-handle-start')!, row.querySelector('.loop-chk input')!, row.querySelector('.start-in')!]) {
      const { x, y } = centre(target);
      await mouseClick(x, y);
    }
    expect(engine.plays).toHaveLength(0);
    const { x, y } = centre(row.querySelector('.cue-name')!);
    await mouseClick(x, y);
    expect(app.currentCueIndex).toBe(1);
    expect(engine.plays).toHaveLength(1);
  });

  it('a click on a time caption or unit focuses its field and one on the loop text ticks the box, starting no cue', async () => {
    const { rows, app, engine } = await screen();
    const row = rows()[1];
    const labels = [...row.querySelectorAll<HTMLLabelElement>('.cue-time-controls label')];
    expect(labels.map((label) => label.textContent)).toEqual(['Start', 's', 'End', 's']);
    const fields = [row.querySelector('.start-in'), row.querySelector('.start-in'), row.querySelector('.end-in'), row.querySelector('.end-in')];
    for (const [i, label] of labels.entries()) {
      const { x, y } = centre(label);
      await mouseClick(x, y);
      expect(document.activeElement, `${label.textContent} #${i}`).toBe(fields[i]);
    }
    const loop = row.querySelector('.loop-chk')!;
    const text = loop.getBoundingClientRect();
    await mouseClick(text.right - 4, text.top + text.height / 2);
    expect(app.timeline[1].loop).toBe(true);
    expect(engine.plays).toHaveLength(0);
    expect(app.currentCueIndex).toBe(-1);
  });

  it('moves the trim handles to a start and an end typed into the fields', async () => {
    const { rows, app } = await screen();
    const row = rows()[0];
    const track = row.querySelector('.trim-track')!.getBoundingClientRect();
    const handleAt = (which: string) => (centre(row.querySelector(`.trim-handle-${which}`)!).x - track.left) / track.width;
    expect([handleAt('start'), handleAt('end')].map((f) => f.toFixed(2))).toEqual(['0.00', '1.00']);
    for (const [field, typed] of [['.start-in', '2.5'], ['.end-in', '7.5']] as const) {
      await userEvent.tripleClick(row.querySelector(field)!);
      await userEvent.keyboard(`${typed}{Tab}`);
    }
    expect([app.timeline[0].start, app.timeline[0].end]).toEqual([2.5, 7.5]);
    expect([handleAt('start'), handleAt('end')].map((f) => f.toFixed(2))).toEqual(['0.25', '0.75']);
    const range = row.querySelector('.trim-range')!.getBoundingClientRect();
    expect(((range.right - range.left) / track.width).toFixed(2)).toBe('0.50');
  });

  it('replays a sounding cue while its handle is dragged, at most once per 90 ms', async () => {
    const { rows, app, engine } = await screen();
    await app.playCueAt(0);
    const times: number[] = [];
    const play = engine.play.bind(engine);
    engine.play = (...args) => {
      times.push(performance.now());
      play(...args);
    };
    const track = rows()[0].querySelector('.trim-track')!.getBoundingClientRect();
    const handle = centre(rows()[0].querySelector('.trim-handle-start')!);
    const points = [handle];
    for (let i = 1; i <= 30; i++) points.push({ x: track.left + (track.width * i) / 100, y: handle.y });
    await mouseDrag(points);
    expect(app.timeline[0].start).toBeCloseTo(3, 0);
    expect(times.length).toBeGreaterThan(0);
    for (let i = 1; i < times.length; i++) expect(times[i] - times[i - 1]).toBeGreaterThanOrEqual(89);
    expect(engine.plays.at(-1)!.options?.resumeAt).toBeGreaterThan(0);
  });

  it('scrolls the row Space advances to just into view', async () => {
    const names = Array.from({ length: 12 }, (_, i) => `Cue ${i + 1}`);
    const { rows, app, host } = await screen(names, 500);
    const list = host.querySelector<HTMLElement>('.timeline-panel')!;
    const view = list.getBoundingClientRect();
    const hidden = rows().findIndex((row) => row.getBoundingClientRect().bottom > view.bottom);
    expect(hidden).toBeGreaterThan(0);
    // A short list keeps every row laid out, also those out of view.
    expect(rows()[11].querySelector('.cue-name')!.checkVisibility({ contentVisibilityAuto: true })).toBe(true);
    app.currentCueIndex = hidden - 1;
    app.onSpace();
    await frames();
    expect(app.currentCueIndex).toBe(hidden);
    const box = rows()[hidden].getBoundingClientRect();
    expect(box.bottom).toBeLessThanOrEqual(list.getBoundingClientRect().bottom + 1);
    expect(box.bottom).toBeGreaterThan(list.getBoundingClientRect().bottom - 20);
  });

  it('in a long list scrolled to its top, brings a GO far below into view, then one far above', async () => {
    const names = Array.from({ length: 200 }, (_, i) => `Cue ${i + 1}`);
    const { rows, app, host } = await screen(names, 600);
    const list = host.querySelector<HTMLElement>('.timeline-panel')!;
    // Rows never laid out yet stand at their estimated height until the jump reaches them.
    for (const target of [170, 12]) {
      app.currentCueIndex = target - 1;
      app.onSpace();
      flushSync();
      // Whole at once, though it was far from the screen.
      expect(rows()[target].querySelector('.cue-actions .cue-remove')).not.toBeNull();
      await frames(4);
      expect(app.currentCueIndex).toBe(target);
      const view = list.getBoundingClientRect();
      const box = rows()[target].getBoundingClientRect();
      expect(box.top).toBeGreaterThanOrEqual(view.top - 1);
      expect(box.bottom).toBeLessThanOrEqual(view.bottom + 1);
      if (target === 170) list.scrollTop = list.scrollHeight;
      await frames();
    }
  });

  it('takes a row\'s open tag pop-up and its backdrop away with the row, so nothing is left over the screen', async () => {
    const names = Array.from({ length: 5 }, (_, i) => `Cue ${i + 1}`);
    const { rows, app } = await screen(names, 600);
    const open = async (row: number) => {
      const { x, y } = centre(rows()[row].querySelector('.cue-tag-btn')!);
      await mouseClick(x, y);
      expect(document.querySelector('.popover-backdrop')).not.toBeNull();
    };
    await open(1);
    app.removeFromTimeline(app.timeline[1].id);
    flushSync();
    expect(document.querySelector('.popover-backdrop')).toBeNull();
    expect(document.querySelector('.cue-tag-popover')).toBeNull();
    // Another show replaces the list while a pop-up is open.
    await open(2);
    app.timeline = [];
    flushSync();
    expect(document.querySelector('.popover-backdrop')).toBeNull();
    expect(document.querySelector('.cue-tag-popover')).toBeNull();
  });

  it('in a long list scrolled to its middle, a row near the bottom opens its whole tag pop-up, and a colour chosen there tags the cue', async () => {
    const names = Array.from({ length: 60 }, (_, i) => `Cue ${i + 1}`);
    const { rows, app, host } = await screen(names, 600);
    const list = host.querySelector<HTMLElement>('.timeline-panel')!;
    list.scrollTop = (list.scrollHeight - list.clientHeight) / 2;
    await frames();
    const view = list.getBoundingClientRect();
    // The last row wholly in view.
    const low = rows().filter((row) => row.getBoundingClientRect().bottom < view.bottom).length - 1;
    expect(low).toBeGreaterThan(20);
    // The rows far above and below are skipped; those in view are not.
    const skipped = (row: HTMLElement) => !row.querySelector('.cue-name')!.checkVisibility({ contentVisibilityAuto: true });
    expect([rows()[0], rows()[low], rows()[59]].map(skipped)).toEqual([true, false, true]);
    const { x, y } = centre(rows()[low].querySelector('.cue-tag-btn')!);
    await mouseClick(x, y);
    const popover = document.querySelector<HTMLElement>('.cue-tag-popover')!.closest<HTMLElement>('.popover')!;
    const box = popover.getBoundingClientRect();
    // It reaches past its row, inside the window, and is hit where it is drawn.
    const row = rows()[low].getBoundingClientRect();
    expect(box.top < row.top || box.bottom > row.bottom).toBe(true);
    expect(box.top).toBeGreaterThanOrEqual(0);
    expect(box.bottom).toBeLessThanOrEqual(window.innerHeight);
    const options = [...popover.querySelectorAll<HTMLElement>('.color-option')];
    expect(options).toHaveLength(8);
    for (const option of [options[0], options[7]]) expect(document.elementFromPoint(centre(option).x, centre(option).y)).toBe(option);
    const backdrop = document.querySelector('.popover-backdrop')!.getBoundingClientRect();
    expect([backdrop.width, backdrop.height]).toEqual([window.innerWidth, window.innerHeight]);
    await mouseClick(centre(options[0]).x, centre(options[0]).y);
    expect(app.timeline[low].tagColor).toBe('#4e8fd1');
    expect(document.querySelector('.cue-tag-popover')).toBeNull();
    expect(app.currentCueIndex).toBe(-1);
  });

  it('shows a show of hundreds opened into it on its first rows at once, and every row in order a few frames later', async () => {
    const names = Array.from({ length: 300 }, (_, i) => `Cue ${i + 1}`);
    const { rows, app, host } = await screen(names, 800);
    const opened = app.timeline;
    app.timeline = [];
    flushSync();
    expect(rows()).toHaveLength(0);

    // As an open sets the list: the first rows with it, before any frame.
    app.timeline = opened;
    flushSync();
    expect(rows()).toHaveLength(60);
    const first = rows()[0];
    const top = first.getBoundingClientRect().top;
    const counts: number[] = [];
    for (let i = 0; i < 20 && rows().length < 300; i++) {
      await frames(1);
      await new Promise((resolve) => setTimeout(resolve, 0));
      counts.push(rows().length);
    }
    expect(rows()).toHaveLength(300);
    expect(counts.length).toBeGreaterThan(1);
    expect(rows().map((row) => row.querySelector('.cue-name')!.textContent)).toEqual(names);
    // The rows shown first stay where they are while the rest are made.
    expect(rows()[0]).toBe(first);
    expect(first.getBoundingClientRect().top).toBe(top);
    expect(host.querySelector('.cue-item .cue-index')!.textContent).toBe('1');
  });

  it('in a long list makes whole, with trim sliders and peaks, the rows near the screen only, and the others as they are scrolled to', async () => {
    const names = Array.from({ length: 60 }, (_, i) => `Cue ${i + 1}`);
    const { rows, app, host } = await screen(names, 800);
    const list = host.querySelector<HTMLElement>('.timeline-panel')!;
    const sliders = () => rows().map((row) => row.querySelector('.trim-slider canvas') !== null);
    const whole = () => rows().map((row) => row.querySelector('.cue-actions .cue-remove') !== null && row.querySelector('.start-in') !== null);
    const heights = () => laidOutHeights(rows());
    // The screen shows about five rows; the first twenty are made whole with the list, and a
    // screenful more below once the list's observer has first answered.
    await expect.poll(() => sliders()[0]).toBe(true);
    await frames();
    const made = sliders().lastIndexOf(true) + 1;
    expect(sliders().slice(0, made).every(Boolean)).toBe(true);
    expect(made).toBeGreaterThan(5);
    expect(made).toBeLessThan(30);
    expect(app.library[59].peaks).toBeNull();
    // A row far below holds its first line only, with its number and name, at a whole row's height.
    expect(whole()).toEqual(sliders());
    expect(rows()[59].querySelector('.cue-name')!.textContent).toBe('Cue 60');
    expect(rows()[59].querySelector('.cue-index')!.textContent).toBe('60');
    expect(new Set(heights()).size).toBe(1);
    // One the list has not laid out yet stands at that height too, so nothing shifts as rows are drawn.
    expect(rows()[59].getBoundingClientRect().height).toBe(rows()[0].getBoundingClientRect().height);
    // A track that ends its decode far off screen changes nothing there.
    const changes: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(rows()[59], { subtree: true, childList: true, attributes: true, characterData: true });
    app.library[59].duration = 12.5;
    await frames();
    watch.disconnect();
    expect(changes).toEqual([]);
    // A track still decoding: its row, made whole, holds the slider's place until its length comes.
    app.library[57].duration = 0;
    list.scrollTop = list.scrollHeight;
    await expect.poll(() => rows()[59].querySelector('.trim-slider canvas')).not.toBeNull();
    expect([whole()[57], sliders()[57], whole()[59]]).toEqual([true, false, true]);
    expect(new Set(heights()).size).toBe(1);
    app.library[57].duration = 10;
    await expect.poll(() => sliders()[57]).toBe(true);
    expect(new Set(heights()).size).toBe(1);
    await expect.poll(() => app.library[59].peaks).not.toBeNull();
    // A row once made keeps its slider when it leaves the screen.
    list.scrollTop = 0;
    await frames();
    expect(sliders().slice(0, made).every(Boolean)).toBe(true);
  });

  it('in a long list on a narrow screen, where the layout scrolls and not the list, makes whole the rows near the screen only', async () => {
    await page.viewport(800, 700);
    const { app } = await showRig({ tracks: Array.from({ length: 60 }, (_, i) => `Cue ${i + 1}`) });
    const layout = document.createElement('div');
    layout.className = 'layout';
    layout.style.height = '700px';
    const column = document.createElement('div');
    column.className = 'main-column';
    layout.append(column);
    document.body.style.margin = '0';
    document.body.append(layout);
    await render(TimelinePanel, { props: { app }, target: column });
    await fontsLoaded();
    await frames();
    expect(getComputedStyle(layout).overflowY).toBe('auto');
    const whole = () => [...column.querySelectorAll('.cue-item')].map((row) => row.querySelector('.cue-remove') !== null);
    const made = whole().lastIndexOf(true) + 1;
    expect(made).toBeGreaterThanOrEqual(20);
    expect(made).toBeLessThan(35);
    layout.scrollTop = layout.scrollHeight;
    await expect.poll(() => whole()[59]).toBe(true);
  });

  it('on a touch screen hides the key badges and keeps the trim handles draggable at 22 px', async () => {
    await emulateTouchScreen(true);
    const { rows, app } = await screen();
    expect(getComputedStyle(rows()[0].querySelector('.cue-key')!).display).toBe('none');
    const handle = rows()[0].querySelector<HTMLElement>('.trim-handle-end')!;
    expect(handle.getBoundingClientRect().width).toBe(22);
  });
});
