// Time from a key press to the engine starting the cue's voice (its buffer source's start),
// in the real program: for a cue whose audio is decoded, and for the first cue pressed as soon
// as a project's cue list shows after the project was opened at launch. The whole work screen
// is mounted (library, cue rows, status bar), as the operator has it. Run:
//   scripts/with-display node ui/bench/key-to-play.mjs        (PRESSES=n, OPENS=n)
import { loadAverage } from './big-show.mjs';
import { createProject, fiftyFiles, makeHome, sleep, startProgram } from './desktop-bench-session.mjs';

const presses = Number(process.env.PRESSES ?? 30);
const opens = Number(process.env.OPENS ?? 5);
const { files } = fiftyFiles();
const tracks = files.slice(0, 10);

// Every key press and every voice start, on the page's own clock.
const WATCH = `
  window.__keys = []; window.__starts = [];
  document.addEventListener('keydown', (e) => window.__keys.push(e.timeStamp), { capture: true });
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    window.__starts.push(performance.now());
    return start.apply(this, args);
  };`;

async function pressAndWait(program, key) {
  const before = await program.execute('return window.__starts.length');
  await program.press(key);
  await program.waitFor(`window.__starts.length > ${before}`, 60_000);
  return program.execute('return window.__starts.at(-1) - window.__keys.at(-1)');
}

const home = makeHome();
const ready = [];
const first = [];
const loads = [];
let path;
try {
  const program = await startProgram(home);
  try {
    path = await createProject(program, home, 'Teclas');
    await program.pickAudio(tracks);
    await program.waitFor(`[...document.querySelectorAll('.library-item .lib-dur')].filter((d) => /^\\d+:\\d\\d$/.test(d.textContent)).length === ${tracks.length}`);
    await program.execute(`document.querySelectorAll('.library-item .add-btn').forEach((button) => button.click())`);
    await program.waitFor(`document.querySelector('.save-status-saved')`);
    // A first run opens the guided tour, which holds the keys until it is ended.
    await program.execute(`document.querySelector('.tour-card .tour-skip')?.click()`);
    await program.execute(WATCH);
    for (let i = 0; i < presses; i++) {
      ready.push(await pressAndWait(program, String((i % 9) + 1)));
      await sleep(150);
    }
    loads.push(`presses ${loadAverage()}`);
  } finally {
    await program.quit();
  }
  for (let i = 0; i < opens; i++) {
    const program = await startProgram(home, [path]);
    try {
      await program.execute(WATCH);
      await program.waitFor(`document.querySelectorAll('.cue-item').length === ${tracks.length}`, 60_000);
      first.push(await pressAndWait(program, '1'));
      if (i === opens - 1) loads.push(`launches ${loadAverage()}`);
    } finally {
      await program.quit();
    }
  }
} finally {
  home.remove();
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
console.log(`key press to the voice's start, in the real program (${tracks.length} cues of 60 s WAV and MP3)`);
console.log(`decoded cue:   median ${ms(median(ready))}, max ${ms(Math.max(...ready))}  (${ready.length} presses)`);
console.log(`loads: ${loads.join('; ')}`);
console.log(`first cue as soon as the list shows after opening: median ${ms(median(first))}, max ${ms(Math.max(...first))}  (${first.length} launches: ${first.map(ms).join(', ')})`);
