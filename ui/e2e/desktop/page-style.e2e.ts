import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopSession, makeTestHome, type TestHome } from '../helpers/desktop';

describe('the page in the real web view', () => {
  let home: TestHome;
  let session: DesktopSession;

  beforeAll(async () => {
    home = makeTestHome();
    session = await DesktopSession.start(home);
  });
  afterAll(async () => {
    await session?.quit();
    home?.remove();
  });

  it('takes the embedded style sheet: dark page, framed app', async () => {
    const looks = await session.execute<string[]>(`
      const app = getComputedStyle(document.getElementById('app'));
      return [getComputedStyle(document.body).backgroundColor, app.borderTopColor, app.borderLeftWidth];`);
    // The root paints the frame in the project colour from the start (the default colour here).
    expect(looks).toEqual(['rgb(14, 20, 23)', 'rgb(232, 89, 58)', '4px']);
  });

  it('keeps scroll bars in place rather than fading them in over the content', async () => {
    // A bar that fades in and out repaints the whole window at every step of the fade, for
    // seconds after each scroll: one that stays takes its own width beside the content.
    const barWidth = await session.execute<number>(`
      const box = document.createElement('div');
      box.style.cssText = 'width: 200px; height: 100px; overflow-y: scroll';
      box.append(Object.assign(document.createElement('div'), { style: 'height: 400px' }));
      document.body.append(box);
      const width = box.offsetWidth - box.clientWidth;
      box.remove();
      return width;`);
    expect(barWidth).toBeGreaterThan(0);
  });

  it('loads the three font families from the embedded assets, in every weight asked for', async () => {
    const faces = await session.evaluate<string[]>(`(async () => {
      const wanted = [['Bricolage Grotesque', [400, 500, 600, 700, 800]], ['IBM Plex Sans', [400, 500, 600, 700]],
        ['IBM Plex Mono', [400, 500, 600]]];
      const loaded = [];
      for (const [family, weights] of wanted) {
        for (const weight of weights) {
          for (const face of await document.fonts.load(weight + ' 16px "' + family + '"')) {
            loaded.push(face.family.replace(/"/g, '') + ' ' + face.weight + ' ' + face.status);
          }
        }
      }
      return loaded;
    })()`);
    expect(faces).toHaveLength(12);
    expect(faces.every((face) => face.endsWith(' loaded'))).toBe(true);
    expect(faces).toContain('Bricolage Grotesque 800 loaded');
    expect(faces).toContain('IBM Plex Mono 400 loaded');
    // The web view keeps no resource timings for the program's scheme: read where each face
    // points instead, resolved against its style sheet.
    const sources = await session.execute<string[]>(`
      return [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]
        .filter((rule) => rule instanceof CSSFontFaceRule)
        .map((rule) => new URL(rule.style.getPropertyValue('src').match(/url\\("?([^")]+)"?\\)/)[1], sheet.href).href));`);
    expect(sources).toHaveLength(12);
    const origin = await session.execute<string>('return location.origin');
    for (const source of sources) expect(source).toMatch(new RegExp(`^${origin}/assets/[^/]+\\.woff2$`));
  });
});
