// Saves PNG screenshots of the real program's screens at 1280 × 800 under the display it
// is given (Xvfb through `make screenshots`), taken by the web view through WebDriver.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { answerSaveDialog, makeHome, sleep, startProgram } from '../../bench/desktop-bench-session.mjs';

const out = process.argv[2] ?? join(process.cwd(), '..', 'screenshots');
mkdirSync(out, { recursive: true });

const home = makeHome();
const program = await startProgram(home);

async function shot(name) {
  await sleep(300);
  // The web view's snapshot is its last painted frame: ask for two fresh ones first.
  await Promise.race([
    program.evaluate('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))'),
    sleep(2000),
  ]);
  const png = await program.command('GET', '/screenshot');
  writeFileSync(join(out, `desktop-${name}-1280.png`), Buffer.from(png, 'base64'));
}

const menu = (index) =>
  program.execute(`document.querySelector('.topbar-actions .ov-btn').click();
    setTimeout(() => document.querySelectorAll('.main-menu-popover > .btn')[${index}].click(), 50);`);
const closeAll = () => program.execute(`document.body.click()`);

try {
  await program.waitFor(`document.querySelector('.recent-projects-screen')`);
  await program.evaluate('document.fonts.ready.then(() => true)');
  await sleep(700);
  await shot('start');

  await program.execute(`[...document.querySelectorAll('.recent-projects-actions .btn')][2].click()`);
  await answerSaveDialog(home, join(home.root, 'Exemplo.ovp'));
  await program.waitFor(`document.querySelectorAll('.cue-item').length === 10`, 60_000);
  await program.waitFor(`document.querySelector('.tour-card')`, 10_000).catch(() => {});
  // The screen at rest: every track decoded and drawn.
  await program.waitFor(
    `[...document.querySelectorAll('.library-item .lib-dur')].every((el) => /\\d:\\d\\d/.test(el.textContent))
      && document.querySelectorAll('.cue-item .trim-slider canvas').length === 10`,
    30_000,
  );
  await shot('tour');
  await program.execute(`document.querySelector('.tour-card .tour-skip')?.click()`);
  await shot('work');

  await program.execute(`document.querySelector('.topbar-actions .ov-btn').click()`);
  await shot('main-menu');
  await closeAll();

  await menu(2);
  await shot('settings');
  await closeAll();

  await menu(3);
  // The cache size is read after the panel opens.
  await program.waitFor(`/\\d/.test(document.querySelector('.help-cache-size')?.textContent ?? '')`, 10_000);
  await shot('help');
  await closeAll();

  await menu(2);
  await sleep(100);
  await program.execute(`document.querySelector('.settings-actions .btn').click()`);
  await program.waitFor(`document.getElementById('newProjectNameInput')`);
  await program.execute(`document.querySelector('.modal-actions .ov-btn-primary').click()`);
  await program.waitFor(`document.getElementById('newProjectNameError')`);
  await shot('new-project-error');
  await program.execute(`document.querySelector('.modal-actions .ov-btn-secondary').click()`);

  await program.execute(`document.querySelector('.cue-remove').click()`);
  await program.waitFor(`document.getElementById('appModalMessage')`);
  await shot('alert');
  await program.execute(`document.querySelector('.modal-actions .btn:not(.primary)')?.click()`);

  // The start screen in the moment a project on it is being opened.
  await menu(0);
  await program.waitFor(`document.querySelector('.recent-project-item:not(:disabled)')`);
  await sleep(300);
  await program.execute(`document.querySelector('.recent-project-item:not(:disabled)').click()`);
  const png = await program.command('GET', '/screenshot');
  writeFileSync(join(out, 'desktop-start-opening-1280.png'), Buffer.from(png, 'base64'));
  console.log(`screenshots in ${out}`);
} finally {
  await program.quit();
  home.remove();
}
