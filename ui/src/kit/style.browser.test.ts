import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { page } from 'vitest/browser';
import { FIRST_SCREEN_FACES, loadFirstScreenFonts } from './first-screen-fonts';
import './style.css';

// The work screen's skeleton, as the screens lay it out.
const WORK_SCREEN = `
  <header class="topbar"><span class="brand-logo"></span><div class="project-identity"></div></header>
  <div class="layout">
    <section class="panel library-panel"><h2>Biblioteca</h2><div class="tall" style="height: 900px"></div><div class="hidden-probe" hidden style="display:flex"></div></section>
    <div class="main-column">
      <section class="panel timeline-panel">
        <ol class="timeline-list">
          <li class="cue-item cue-tagged playing" style="--cue-tag: #7b1fa2">
            <span class="cue-handle">⠿</span><span class="cue-index">1</span><span class="cue-key">1</span>
            <span class="cue-name">Abertura</span><span class="cue-actions"></span>
          </li>
        </ol>
      </section>
      <footer class="statusbar">
        <div class="status-main"><div class="status-row-progress"><span class="status-time">0:00 / 0:00</span><div class="progress-bar"></div></div></div><div class="status-next"></div><button class="btn space-btn">Go</button>
      </footer>
    </div>
  </div>`;

const BORDER = 'rgb(44, 56, 63)';

function el(selector: string): HTMLElement {
  const found = document.querySelector<HTMLElement>(selector);
  if (!found) throw new Error(`no ${selector}`);
  return found;
}

const style = (selector: string) => getComputedStyle(el(selector));
const columns = (selector: string) => style(selector).gridTemplateColumns.split(' ');

let app: HTMLElement;

beforeEach(() => {
  app = document.createElement('div');
  app.id = 'app';
  app.innerHTML = WORK_SCREEN;
  document.body.append(app);
});

afterEach(() => app.remove());

describe('the work screen adapts to the window width', () => {
  it('has two columns above 860 px and one at 860 px', async () => {
    await page.viewport(861, 700);
    expect(columns('.layout')).toEqual(['320px', `${861 - 4 - 320 - 1}px`]);
    expect(style('.main-column > .timeline-panel').overflowY).toBe('auto');
    expect(el('.library-panel').scrollHeight).toBeGreaterThan(el('.library-panel').clientHeight);
    expect(columns('.statusbar')).toHaveLength(2);
    expect(style('.status-next').gridColumnStart).toBe('2');

    await page.viewport(860, 700);
    expect(columns('.layout')).toEqual([`${860 - 4}px`]);
    expect(style('.layout').overflowY).toBe('auto');
    expect(style('.library-panel').overflowY).toBe('visible');
    expect(style('.main-column > .timeline-panel').overflowY).toBe('visible');
    // The areas stack at their full height and the layout scrolls, rather than overlapping.
    expect(el('.library-panel').getBoundingClientRect().height).toBeGreaterThan(900);
    expect(el('.main-column').getBoundingClientRect().top).toBeGreaterThanOrEqual(
      el('.library-panel').getBoundingClientRect().bottom,
    );
    expect(el('.layout').scrollHeight).toBeGreaterThan(el('.layout').clientHeight);
    expect(columns('.statusbar')).toHaveLength(1);
    expect([style('.status-next').gridRowStart, style('.status-next').padding]).toEqual(['2', '12px 14px']);
    expect([style('.space-btn').fontSize, style('.space-btn').padding]).toEqual(['16px', '16px']);
  });

  it('takes the compact rules at 520 px and not at 521 px', async () => {
    await page.viewport(521, 700);
    expect(style('.topbar').padding).toBe('6px 12px');
    expect(style('.panel').padding).toBe('16px 18px');
    expect(columns('.cue-item').slice(0, 2)).toEqual(['22px', '26px']);

    await page.viewport(520, 700);
    expect(style('.topbar').padding).toBe('8px 14px');
    expect(style('.panel').padding).toBe('12px 14px');
    expect(columns('.cue-item').slice(0, 2)).toEqual(['18px', '24px']);
    expect(style('.cue-item').padding).toBe('10px');
  });
});

describe('the status bar', () => {
  it('keeps the progress bar usable beside a long clock text, on a line of its own when needed', async () => {
    await page.viewport(861, 700);
    const bar = () => el('.progress-bar').getBoundingClientRect();
    const clock = () => el('.status-time').getBoundingClientRect();
    expect(bar().top).toBeLessThan(clock().bottom);
    el('.status-time').textContent = 'audio not found — re-import the folder/files';
    expect(bar().width).toBeGreaterThanOrEqual(120);
    expect(bar().left).toBeLessThan(clock().right);
    expect(bar().top).toBeGreaterThanOrEqual(clock().bottom);
  });
});

describe('the page', () => {
  it('frames the app in the border colour until a project colour is set, then in that colour', () => {
    const app = style('#app');
    expect([app.borderTopColor, app.borderLeftColor, app.borderTopWidth]).toEqual([BORDER, BORDER, '4px']);
    expect([app.borderRightStyle, app.borderBottomStyle]).toEqual(['none', 'none']);

    el('#app').style.setProperty('--project-color', '#0277bd');
    expect([style('#app').borderTopColor, style('#app').borderLeftColor]).toEqual(['rgb(2, 119, 189)', 'rgb(2, 119, 189)']);
  });

  it('hides an element with the hidden attribute whatever its other rules say', () => {
    expect(style('.hidden-probe').display).toBe('none');
  });

  it('draws a tagged playing row with its state on the upper-left edges and its tag on the lower-right', () => {
    const row = style('.cue-item');
    const ok = 'rgb(76, 190, 140)';
    const tag = 'rgb(123, 31, 162)';
    expect([row.borderTopColor, row.borderLeftColor]).toEqual([ok, ok]);
    expect([row.borderRightColor, row.borderBottomColor]).toEqual([tag, tag]);
    expect(row.boxShadow).toBe(`${ok} 3px 3px 0px 0px inset, ${tag} -3px -3px 0px 0px inset`);
    expect(style('.cue-key').borderTopColor).toBe(ok);
  });
});

describe('the three font families', () => {
  const FACES: [string, number[]][] = [
    ['Bricolage Grotesque', [400, 500, 600, 700, 800]],
    ['IBM Plex Sans', [400, 500, 600, 700]],
    ['IBM Plex Mono', [400, 500, 600]],
  ];

  it('load in every weight the page asks for, from the page’s own origin', async () => {
    for (const [family, weights] of FACES) {
      for (const weight of weights) {
        const faces = await document.fonts.load(`${weight} 16px "${family}"`);
        expect(faces.map((face) => [face.family.replace(/"/g, ''), face.weight, face.status])).toEqual([
          [family, String(weight), 'loaded'],
        ]);
        expect(document.fonts.check(`${weight} 16px "${family}"`)).toBe(true);
      }
    }
    const fontFiles = performance
      .getEntriesByType('resource')
      .map((entry) => new URL(entry.name))
      .filter((url) => url.pathname.endsWith('.woff2'));
    expect(fontFiles).toHaveLength(12);
    expect(new Set(fontFiles.map((url) => url.origin))).toEqual(new Set([location.origin]));
  });

  it('include every face the first screen asks for as the page starts, and a face that fails is left to the fallback', async () => {
    for (const face of FIRST_SCREEN_FACES) {
      expect((await document.fonts.load(face)).map((loaded) => loaded.status), face).toEqual(['loaded']);
    }
    const asked: string[] = [];
    loadFirstScreenFonts({ load: (face) => (asked.push(face), Promise.reject(new Error('network'))) });
    // The rejections are taken: an unhandled one would fail the run.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(asked).toEqual([...FIRST_SCREEN_FACES]);
  });

  it('are the tokens the page uses for headings, text and times', () => {
    const root = getComputedStyle(document.documentElement);
    expect(root.fontFamily).toBe('"IBM Plex Sans", system-ui, sans-serif');
    expect(style('h2').fontFamily).toBe('"Bricolage Grotesque", system-ui, sans-serif');
    expect(style('.cue-key').fontFamily).toBe('"IBM Plex Mono", "SF Mono", Consolas, monospace');
  });
});
