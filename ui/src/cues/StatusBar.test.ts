import { fireEvent, render } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { translate } from '../i18n/translate';
import StatusBar from './StatusBar.svelte';
import { showRig } from '../controller/testing/show-rig';

/** How much of the bar the fill covers, in percent, from the scale it is drawn at. */
function fillPercent(fill: HTMLElement): number {
  const scale = /^scaleX\(([^)]+)\)$/.exec(fill.style.transform);
  if (!scale) throw new Error(`the fill is drawn at ${fill.style.transform || 'no scale'}`);
  return Number(scale[1]) * 100;
}

async function bar(tracks?: string[]) {
  const rig = await showRig(tracks ? { tracks } : {});
  const view = render(StatusBar, { props: { app: rig.app } });
  const root = view.container.querySelector<HTMLElement>('footer.statusbar')!;
  const text = (selector: string) => root.querySelector(selector)?.textContent?.trim();
  const read = () => {
    flushSync();
    return {
      name: text('.status-current .status-name'),
      clock: text('.status-time'),
      fill: fillPercent(root.querySelector<HTMLElement>('.progress-fill')!),
      next: text('.status-next .status-name'),
      button: text('.space-btn'),
      icon: root.querySelector('.space-btn svg') !== null,
    };
  };
  return { ...rig, root, read };
}

afterEach(() => document.body.replaceChildren());

describe('the status bar', () => {
  it('rests with no cue at all', async () => {
    const { read, root } = await bar([]);
    expect(read()).toEqual({
      name: translate('status.noCue'),
      clock: '0:00 / 0:00',
      fill: 0,
      next: translate('status.none'),
      button: translate('status.advance'),
      icon: false,
    });
    expect(root.dataset.tour).toBe('statusbar');
  });

  it('names the next cue, the end of the list on the last one, and the first cue once Space has stopped past the end', async () => {
    const { app, read } = await bar();
    expect(read().next).toBe('Alpha');
    app.onSpace();
    expect(read()).toMatchObject({ name: 'Alpha', next: 'Bravo' });
    app.onSpace();
    app.onSpace();
    expect(read().next).toBe(translate('status.endOfTimeline'));
    app.onEscape();
    expect(read().next).toBe(translate('status.endOfTimeline'));
    app.onEscape();
    app.onSpace();
    expect(app.currentCueIndex).toBe(-1);
    expect(read().next).toBe('Alpha');
  });

  it('shows the length of a cue at rest, and the loading text while its track decodes', async () => {
    const { app, read } = await bar();
    app.updateCueSettings(app.timeline[0].id, { start: 2, end: 12 });
    app.currentCueIndex = 0;
    expect(read().clock).toBe('0:00 / 0:10');
    app.library[0].status = 'decoding';
    expect(read().clock).toBe(translate('library.loading'));
  });

  it('follows a looping cue and a paused one, whose button resumes', async () => {
    const { app, read, engine } = await bar();
    app.updateCueSettings(app.timeline[0].id, { loop: true });
    app.onSpace();
    engine.voice!.position = 75;
    engine.voice!.duration = 90;
    app.playbackStatus = engine.getStatus();
    const looping = read();
    expect(looping.clock).toBe(`1:15 / 1:30${translate('status.loopSuffix')}`);
    expect(looping.fill).toBeCloseTo(83.33, 1);

    app.onEscape();
    expect(read()).toMatchObject({
      name: translate('status.namePaused', { name: 'Alpha' }),
      button: translate('status.resume'),
      icon: true,
    });
  });

  it('shows a missing track in the danger style', async () => {
    const { app, read, root } = await bar();
    app.currentCueIndex = 1;
    app.library.splice(1, 1);
    expect(read()).toMatchObject({ name: 'Bravo', clock: translate('status.missingAudio'), fill: 0 });
    expect(root.querySelector('.status-name')!.classList.contains('status-missing')).toBe(true);
  });

  it('its big button does what Space does', async () => {
    const { app, root } = await bar();
    await fireEvent.click(root.querySelector('.space-btn')!);
    expect(app.currentCueIndex).toBe(0);
    expect(app.playbackStatus.playing).toBe(true);
  });
});
