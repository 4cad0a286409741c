// The cue screen with a 500-cue show, in Debian's Chromium, on the real web build (the whole
// work screen, the real controller and audio engine). Prints, each beside the load average:
//  - opening the show (the demo's start-up opening of a complete export served beside the
//    page) until every row is in the page, and until every track is decoded, beside a bare
//    page that only reads and decodes the same tracks, both timed from their fetch's end,
//    OPENS times each (a first visit each), with the medians;
//  - one 200 ms status refresh while cue 1 plays: the whole task of the refresh timer (its
//    callback, the screen's reactive updates and the DOM writes, from Chromium's trace) and the
//    style, layout and paint of the frame that follows, with the rows whose nodes it changed;
//  - one pointer move of a trim drag sent as real mouse input (Input.dispatchMouseEvent):
//    the pointer and mouse event dispatch (script) and the style and layout of its frame, on a
//    row that is not sounding, and on the sounding row (where the drag replays the cue);
//  - the refresh and the drag done bare in the same browser, after the program's: a lone
//    status bar of the same size refreshed every 200 ms, and a lone handle dragged along a
//    track of the same width; a closing summary sets each figure beside its bare one.
// Run after `make build` (the web build in ui/dist):  node ui/bench/cue-screen.mjs   (CUES=n OPENS=n)
import { launchChromium } from './launch-chromium.mjs';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { bigShow, loadAverage, writeCompleteExport } from './big-show.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const dist = process.env.DIST ?? join(here, '../dist');
const cues = Number(process.env.CUES ?? 500);
const TICKS_SECONDS = Number(process.env.TICKS_SECONDS ?? 24);
const MOVES = Number(process.env.MOVES ?? 120);
const OPENS = Number(process.env.OPENS ?? 5);
if (!existsSync(join(dist, 'index.html'))) throw new Error('no web build in ui/dist: run `make build` first');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml', '.png': 'image/png' };

// Before the page's own script: the status refresh is the page's only 200 ms repeating timer;
// each run of it leaves a mark in the trace, and the observer counts the rows it touched.
const WATCH = () => {
  const touched = new Set();
  let nodes = 0;
  new MutationObserver((records) => {
    for (const record of records) {
      nodes++;
      const target = record.target.nodeType === 1 ? record.target : record.target.parentElement;
      const row = target?.closest?.('.cue-item');
      if (row) touched.add(row);
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__ticks = [];
  const original = window.setInterval;
  window.setInterval = function (callback, delay, ...rest) {
    if (delay !== 200 || typeof callback !== 'function') return original.call(this, callback, delay, ...rest);
    return original.call(this, () => {
      // What the previous refresh changed has been observed by now.
      window.__ticks.push({ rows: touched.size, nodes });
      touched.clear();
      nodes = 0;
      performance.mark('orvane-status-tick');
      callback();
    }, delay);
  };
};

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pick = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const ms = (x) => `${x.toFixed(2)} ms`;
const line = (label, xs) =>
  `${label.padEnd(48)} median ${ms(pick(xs, 0.5)).padStart(9)}  p99 ${ms(pick(xs, 0.99)).padStart(9)}  max ${ms(Math.max(...xs)).padStart(9)}  (n=${xs.length}; ${loadAverage()})`;

async function trace(browser, page, work) {
  await browser.startTracing(page, {
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'toplevel'],
  });
  await work();
  const { traceEvents } = JSON.parse((await browser.stopTracing()).toString());
  return traceEvents;
}

const RENDER = new Set(['UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize']);
const STYLE_LAYOUT = new Set(['UpdateLayoutTree', 'Layout']);
const sum = (events) => events.reduce((total, e) => total + (e.dur ?? 0), 0) / 1000;

function statusTicks(events) {
  const marks = events.filter((e) => e.name === 'orvane-status-tick');
  if (marks.length === 0) throw new Error('no status refresh in the trace');
  const thread = marks[0].tid;
  const tasks = events.filter((e) => e.tid === thread && e.ph === 'X' && (e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask'));
  const render = events.filter((e) => e.tid === thread && e.ph === 'X' && RENDER.has(e.name));
  const script = [];
  const frame = [];
  const parts = {};
  for (const mark of marks) {
    const task = tasks.find((t) => t.ts <= mark.ts && mark.ts <= t.ts + t.dur);
    if (!task) continue;
    script.push(task.dur / 1000);
    const end = task.ts + task.dur;
    // The next frame after the refresh, within 50 ms.
    const next = render.filter((e) => e.ts >= end && e.ts < end + 50_000);
    frame.push(sum(next));
    for (const e of next) parts[e.name] = (parts[e.name] ?? 0) + e.dur / 1000 / marks.length;
  }
  return { script, frame, parts };
}

function pointerMoves(events) {
  const dispatches = events.filter((e) => e.ph === 'X' && e.name === 'EventDispatch' && ['pointermove', 'mousemove'].includes(e.args?.data?.type));
  if (dispatches.length === 0) throw new Error('no pointer move in the trace');
  const thread = dispatches[0].tid;
  const marks = events.filter((e) => e.name === 'orvane-status-tick').map((e) => e.ts);
  const styleLayout = events.filter((e) => e.tid === thread && e.ph === 'X' && STYLE_LAYOUT.has(e.name));
  const starts = dispatches.filter((e) => e.args.data.type === 'pointermove').map((e) => e.ts).sort((a, b) => a - b);
  const script = [];
  const layout = [];
  let skipped = 0;
  starts.forEach((from, i) => {
    const to = starts[i + 1] ?? from + 100_000;
    // A window that holds a status refresh would count its frame as the drag's.
    if (marks.some((t) => t >= from && t < to)) return void skipped++;
    script.push(sum(dispatches.filter((e) => e.ts >= from && e.ts < to)));
    layout.push(sum(styleLayout.filter((e) => e.ts >= from && e.ts < to)));
  });
  return { script, layout, skipped };
}

// PROFILE=1 (with DIST= an unminified build) prints where the script time of the open and of
// each drag went, by function.
async function startProfile(client) {
  await client.send('Profiler.enable');
  await client.send('Profiler.setSamplingInterval', { interval: 200 });
  await client.send('Profiler.start');
}

async function printProfile(client) {
  const { profile } = await client.send('Profiler.stop');
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const k = `${f.functionName || '(anon)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
    self.set(k, (self.get(k) ?? 0) + (profile.timeDeltas[i] ?? 0));
  });
  console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `  ${(v / 1000).toFixed(1)} ms ${k}`).join('\n'));
}

// The bare counterpart of the open: the same file fetched in a blank page of the same browser,
// its stored entries found by the ZIP's central directory and each track decoded, four at a
// time as the program does, with nothing on screen. Seconds from the fetch's end.
const BARE_OPEN = async () => {
  const response = await fetch('/example-project.ove');
  const bytes = new Uint8Array(await response.arrayBuffer());
  // From the fetch's end, as the program's open is timed: taking the body in is part of reading.
  const inHand = performance.now();
  const from = performance.getEntriesByType('resource').findLast((e) => e.name.endsWith('/example-project.ove'))?.responseEnd ?? inHand;
  const view = new DataView(bytes.buffer);
  let end = bytes.length - 22;
  while (view.getUint32(end, true) !== 0x06054b50) end--;
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const tracks = [];
  for (let i = 0; i < count; i++) {
    const size = view.getUint32(at + 20, true);
    const nameLength = view.getUint16(at + 28, true);
    const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
    const local = view.getUint32(at + 42, true);
    const data = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (name.startsWith('tracks/')) tracks.push(bytes.slice(data, data + size).buffer);
    at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  }
  const context = new AudioContext();
  let next = 0;
  const worker = async () => {
    while (next < tracks.length) await context.decodeAudioData(tracks[next++]);
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
  const done = performance.now();
  await context.close();
  return { seconds: (done - from) / 1000, fromBody: (done - inHand) / 1000, tracks: tracks.length };
};

// The bare counterparts of the refresh and of the drag, in the same browser: a status bar of
// the same size whose clock and progress fill change every 200 ms, and a handle dragged along
// a track of the same width, with nothing else on the page.
const BARE_STATUS = ({ width, height }) => `<!doctype html><title>bare status bar</title>
<style>
  body { margin: 0; height: 100vh; background: #0e1417; color: #eaf2f4; font: 14px system-ui; }
  footer { position: fixed; left: 0; bottom: 0; width: ${width}px; height: ${height}px; box-sizing: border-box; padding: 14px 18px; background: #141c20; }
  .bar { height: 8px; margin-top: 8px; background: #1b252a; border-radius: 4px; overflow: hidden; }
  .fill { height: 100%; width: 0; background: #29b6d8; }
</style>
<footer><div>Cue 1</div><span class="clock">0:00 / 2:00</span><div class="bar"><div class="fill"></div></div></footer>
<script>
  const clock = document.querySelector('.clock');
  const fill = document.querySelector('.fill');
  let position = 0;
  setInterval(() => {
    position += 0.2;
    clock.textContent = Math.floor(position / 60) + ':' + String(Math.floor(position % 60)).padStart(2, '0') + ' / 2:00';
    fill.style.width = (position / 120) * 100 + '%';
  }, 200);
</script>`;

const BARE_DRAG = ({ width }) => `<!doctype html><title>bare range drag</title>
<style>
  body { margin: 0; height: 100vh; background: #0e1417; }
  .track { position: relative; width: ${width}px; height: 14px; margin: 300px 0 0 300px; }
  .range { position: absolute; top: 5px; height: 4px; left: 0; width: 100%; background: #29b6d8; }
  .handle { position: absolute; top: 0; left: 100%; width: 14px; height: 14px; border-radius: 50%; background: #eaf2f4; transform: translateX(-50%); }
</style>
<div class="track"><div class="range"></div><div class="handle"></div></div>
<script>
  const track = document.querySelector('.track');
  const range = document.querySelector('.range');
  const handle = document.querySelector('.handle');
  handle.addEventListener('pointerdown', (down) => {
    handle.setPointerCapture(down.pointerId);
    const box = track.getBoundingClientRect();
    const move = (event) => {
      const at = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)) * 100;
      range.style.width = at + '%';
      handle.style.left = at + '%';
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', () => window.removeEventListener('pointermove', move), { once: true });
  });
</script>`;

const profile = mkdtempSync(join(tmpdir(), 'orvane-bench-'));
const fixture = join(profile, 'Quinhentas.ove');
writeCompleteExport(fixture, bigShow(cues));
const showBytes = readFileSync(fixture);
// Real HTTP on loopback: an intercepted route hands the page a big body slowly, and by how
// long varied from run to run by more than the open itself.
const server = createServer((request, response) => {
  const url = new URL(request.url ?? '/', 'http://localhost');
  const send = (body, type) => response.writeHead(200, { 'content-type': type }).end(body);
  const query = Object.fromEntries(url.searchParams);
  // The demo opens the example show beside the page at its first visit: here, the big show.
  if (url.pathname === '/example-project.ove') return send(showBytes, 'application/zip');
  if (url.pathname === '/bare') return send('<!doctype html><title>bare</title>', 'text/html');
  if (url.pathname === '/bare-status') return send(BARE_STATUS(query), 'text/html');
  if (url.pathname === '/bare-drag') return send(BARE_DRAG(query), 'text/html');
  const file = normalize(join(dist, url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname)));
  if (!file.startsWith(dist) || !existsSync(file)) return response.writeHead(404).end();
  return send(readFileSync(file), TYPES[extname(file)] ?? 'application/octet-stream');
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const site = `http://127.0.0.1:${server.address().port}`;
const browser = await launchChromium(profile);
try {
  const errors = [];
  // Each open in a page of its own, a first visit; the bare open in a blank page just before it.
  async function openShow() {
    const bareTab = await browser.newPage();
    await bareTab.goto(`${site}/bare`);
    const bare = await bareTab.evaluate(BARE_OPEN);
    await bareTab.close();
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.addInitScript(WATCH);
    // EXTRA_CSS="..." tries a style rule on the same run, e.g. to see what a change would save.
    if (process.env.EXTRA_CSS)
      await page.addInitScript((css) => document.addEventListener('DOMContentLoaded', () => document.head.append(Object.assign(document.createElement('style'), { textContent: css }))), process.env.EXTRA_CSS);
    await page.addInitScript((n) => {
      // Not on the bare pages that follow.
      if (location.pathname !== '/') return;
      window.__open = {};
      const poll = () => {
        const rows = document.querySelectorAll('.cue-item').length;
        if (rows === n && !window.__open.listed) window.__open.listed = performance.now();
        const ready = [...document.querySelectorAll('.library-item .lib-dur')].filter((d) => /^\d+:\d\d$/.test(d.textContent ?? '')).length;
        if (ready === n) window.__open.decoded ??= performance.now();
        if (!window.__open.listed || !window.__open.decoded) requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    }, cues);
    const client = await page.context().newCDPSession(page);
    if (process.env.PROFILE) await startProfile(client);
    await page.goto(`${site}/`);
    await page.waitForSelector('.topbar');
    await page.waitForFunction(() => window.__open.decoded && window.__open.listed, null, { timeout: 600_000, polling: 200 });
    const open = await page.evaluate(() => ({
      ...window.__open,
      fetched: performance.getEntriesByType('resource').find((e) => e.name.endsWith('/example-project.ove'))?.responseEnd ?? 0,
    }));
    if (process.env.PROFILE) await printProfile(client);
    const listed = (open.listed - open.fetched) / 1000;
    const decoded = (open.decoded - open.fetched) / 1000;
    console.log(`  open ${listed.toFixed(2)} s until every row, ${decoded.toFixed(2)} s until every length (${(open.listed / 1000).toFixed(2)} s from the page's start); bare ${bare.seconds.toFixed(2)} s (${(decoded / bare.seconds).toFixed(2)} ×; ${bare.fromBody.toFixed(2)} s once its body is in hand) (${loadAverage()})`);
    return { page, client, listed, decoded, bare: bare.seconds, tracks: bare.tracks };
  }
  console.log(`Chromium ${browser.version()}, the web demo build, ${cues} cues (one track each); the open, ${OPENS} times, each timed from its fetch's end:`);
  const opens = [];
  for (let i = 0; i < OPENS; i++) {
    if (opens.length) await opens[opens.length - 1].page.close();
    opens.push(await openShow());
  }
  const { page, client } = opens[opens.length - 1];
  const median = (key) => pick(opens.map((o) => o[key]), 0.5);
  console.log(`open of the show (a complete export the demo fetches) until all ${cues} rows are in the page: median ${median('listed').toFixed(2)} s from its fetch's end (${loadAverage()})`);
  console.log(`  ... until every track's length shows: median ${median('decoded').toFixed(2)} s; bare page reading and decoding its ${opens[0].tracks} tracks alone: median ${median('bare').toFixed(2)} s (${(median('decoded') / median('bare')).toFixed(2)} ×)`);
  // The tour of a first visit out of the way.
  await page.waitForSelector('[data-tour-card]', { timeout: 20_000 }).catch(() => {});
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.querySelector('[data-tour-card]'));

  await page.locator('.cue-item .cue-name').first().click();
  await page.waitForSelector('.cue-item.playing');
  await page.waitForTimeout(1000);
  const sizes = await page.evaluate(() => {
    const bar = document.querySelector('.statusbar').getBoundingClientRect();
    const track = document.querySelector('.cue-item .trim-track').getBoundingClientRect();
    return { bar: { width: bar.width, height: bar.height }, track: { width: track.width } };
  });

  async function refreshes(label, touchedRows) {
    await page.evaluate(() => (window.__ticks.length = 0));
    const ticks = statusTicks(await trace(browser, page, () => page.waitForTimeout(TICKS_SECONDS * 1000)));
    console.log(line(`${label}, whole timer task (script)`, ticks.script));
    console.log(line('  + style, layout and paint of the next frame', ticks.frame));
    console.log(`    of which, mean per refresh: ${Object.entries(ticks.parts).map(([name, t]) => `${name} ${t.toFixed(2)} ms`).join(', ')}`);
    if (touchedRows) {
      const touched = await page.evaluate(() => window.__ticks.slice(1));
      console.log(`  rows changed per refresh: median ${pick(touched.map((t) => t.rows), 0.5)}, max ${Math.max(...touched.map((t) => t.rows))}; DOM mutations per refresh: median ${pick(touched.map((t) => t.nodes), 0.5)}`);
    }
    return ticks.frame;
  }

  const mouse = (type, x, y, pressed) =>
    client.send('Input.dispatchMouseEvent', { type, x, y, button: type === 'mouseMoved' && !pressed ? 'none' : 'left', buttons: pressed ? 1 : 0, clickCount: type === 'mouseMoved' ? 0 : 1 });
  // The handle at the right end of the track dragged leftwards over 60 % of it.
  async function drag(label, findHandle, arg) {
    const { x, y, width } = await page.evaluate(findHandle, arg);
    await page.waitForTimeout(300);
    if (process.env.PROFILE) await startProfile(client);
    const events = await trace(browser, page, async () => {
      await mouse('mouseMoved', x, y, false);
      await mouse('mousePressed', x, y, true);
      const step = (0.6 * width) / MOVES;
      for (let i = 1; i <= MOVES; i++) {
        await mouse('mouseMoved', x - i * step, y, true);
        await page.waitForTimeout(20);
      }
      await mouse('mouseReleased', x - MOVES * step, y, false);
      await page.waitForTimeout(200);
    });
    if (process.env.PROFILE) await printProfile(client);
    const moves = pointerMoves(events);
    const both = moves.script.map((s, i) => s + moves.layout[i]);
    console.log(line(`${label}: one pointer move (script)`, moves.script));
    console.log(line('  + style and layout of its frame', moves.layout));
    console.log(line('  script + style and layout', both));
    if (moves.skipped) console.log(`  (${moves.skipped} moves whose frame held a status refresh left out)`);
    return both;
  }
  const rowHandle = async (i) => {
    const row = document.querySelectorAll('.cue-item')[i];
    row.scrollIntoView({ block: 'center', behavior: 'instant' });
    // A long list makes a row's slider once the row comes near the screen.
    while (!row.querySelector('.trim-handle-end')) await new Promise((resolve) => requestAnimationFrame(resolve));
    const handle = row.querySelector('.trim-handle-end').getBoundingClientRect();
    const track = row.querySelector('.trim-track').getBoundingClientRect();
    return { x: handle.left + handle.width / 2, y: handle.top + handle.height / 2, width: track.width };
  };

  const frames = await refreshes('status refresh', true);
  await drag(`trim drag, row ${Math.floor(cues / 2) + 1} while cue 1 sounds`, rowHandle, Math.floor(cues / 2));
  const sounding = await drag('trim drag, the sounding row 1 (live replay)', rowHandle, 0);

  // The same work on bare pages of the same browser, after the program's.
  console.log(`bare pages: a status bar of ${Math.round(sizes.bar.width)} × ${Math.round(sizes.bar.height)} px whose clock and fill change every 200 ms, and a handle dragged along a ${Math.round(sizes.track.width)} px track`);
  await page.goto(`${site}/bare-status?${new URLSearchParams({ width: sizes.bar.width, height: sizes.bar.height })}`);
  await page.waitForTimeout(1000);
  const bareFrames = await refreshes('bare status refresh', false);
  await page.goto(`${site}/bare-drag?${new URLSearchParams({ width: sizes.track.width })}`);
  const bareDrag = await drag('bare range drag', () => {
    const handle = document.querySelector('.handle').getBoundingClientRect();
    return { x: handle.left + handle.width / 2, y: handle.top + handle.height / 2, width: document.querySelector('.track').getBoundingClientRect().width };
  });
  const beside = (label, xs, bare) => `${label.padEnd(64)} median ${ms(pick(xs, 0.5)).padStart(9)}   bare page ${ms(pick(bare, 0.5)).padStart(9)}`;
  console.log(`in short (${loadAverage()}):`);
  console.log(beside('  frame after a status refresh (style, layout and paint)', frames, bareFrames));
  console.log(beside('  trim drag on the sounding row (script + style and layout)', sounding, bareDrag));
  if (errors.length) console.log(`page errors: ${errors.join('; ')}`);
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
