import '../kit/style.css';
import { afterEach, describe, expect, inject, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import { render } from 'vitest-browser-svelte';
import TimelinePanel from './TimelinePanel.svelte';
import { showRig } from '../controller/testing/show-rig';

const comma = inject('defaultLocale').startsWith('pt');
const shown = (text: string) => (comma ? text.replace('.', ',') : text);

async function firstRow() {
  const rig = await showRig();
  const host = document.createElement('div');
  document.body.append(host);
  await render(TimelinePanel, { props: { app: rig.app }, target: host });
  const row = host.querySelector<HTMLElement>('.cue-item')!;
  return { ...rig, start: row.querySelector<HTMLInputElement>('.start-in')!, end: row.querySelector<HTMLInputElement>('.end-in')! };
}

/** Types the text by keys over what the field holds, then leaves it with Tab. */
async function typeInto(field: HTMLInputElement, text: string): Promise<void> {
  await userEvent.tripleClick(field);
  await userEvent.keyboard(`{Control>}a{/Control}{Backspace}${text}{Tab}`);
}

afterEach(() => document.body.replaceChildren());

describe(`the cue time fields in the web view's locale (${inject('defaultLocale')})`, () => {
  it('show the times with the locale\'s decimal separator', async () => {
    const { start, end } = await firstRow();
    expect([start.value, end.value]).toEqual([shown('0.0'), shown('10.0')]);
  });

  it.each([
    { typed: '2,5', start: 2.5, text: '2.5' },
    { typed: '2.5', start: 2.5, text: '2.5' },
    { typed: '7,25', start: 7.25, text: '7.3' },
    { typed: ' 3 ', start: 3, text: '3.0' },
    { typed: 'abc', start: 0, text: '0.0' },
  ])('read a start typed as "$typed" as $start s', async ({ typed, start: seconds, text }) => {
    const { app, start } = await firstRow();
    await typeInto(start, typed);
    expect(app.timeline[0].start).toBe(seconds);
    expect(start.value).toBe(shown(text));
  });

  it('read an end typed with a comma, and an emptied one as the end of the audio', async () => {
    const { app, end } = await firstRow();
    await typeInto(end, '8,5');
    expect(app.timeline[0].end).toBe(8.5);
    expect(end.value).toBe(shown('8.5'));
    await typeInto(end, '');
    expect(app.timeline[0].end).toBeNull();
    expect(end.value).toBe('');
  });

  it('step by 0.1 s with the arrow keys, never below 0', async () => {
    const { app, start } = await firstRow();
    await typeInto(start, '0,1');
    await userEvent.click(start);
    await userEvent.keyboard('{ArrowUp}{ArrowUp}');
    expect(start.value).toBe(shown('0.3'));
    expect(app.timeline[0].start).toBe(0.3);
    await userEvent.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{Tab}');
    expect(start.value).toBe(shown('0.0'));
    expect(app.timeline[0].start).toBe(0);
  });
});
