#!/usr/bin/env python3
"""The figures of a key-to-sound run (bench/key-to-sound/run.sh): the program and the bare page
side by side. usage: report.py RESULTS_DIR

Key to sound is build/key_to_sound's: from the XTEST press to the first sample above -40 dBFS
at the sound server. Where a press's time went comes from the page's audio records, on the
page's clock (1 ms steps): the X press -> the key event's time stamp -> the page's first
handler -> the source's start -> the first check that saw the audio clock past the start (a
timer's step after the quantum was rendered) -> the sound at the server."""
import glob
import json
import os
import re
import sys

SIDES = [('program', 'program'), ('bare', 'bare page')]
LATE_MS = 40.0


def percentile(values, p):
    v = sorted(values)
    if not v:
        return float('nan')
    x = p / 100 * (len(v) - 1)
    i = int(x)
    return v[i] + (v[i + 1] - v[i]) * (x - i) if i + 1 < len(v) else v[i]


def figures(values):
    if not values:
        return f'{"-":>7s} {"-":>7s} {"-":>7s} {"-":>7s} {0:>4d}'
    return ' '.join(f'{percentile(values, p):7.1f}' for p in (50, 90, 99, 100)) + f' {len(values):4d}'


def read(path):
    try:
        with open(path, errors='replace') as f:
            return f.read()
    except OSError:
        return ''


def key_values(path):
    return dict(x.split('=', 1) for x in read(path).split() if '=' in x)


def presses(d):
    rows = [line.split('\t') for line in read(f'{d}/presses.tsv').splitlines()[1:]]
    out = []
    for r in rows:
        if len(r) < 12:
            continue
        out.append({'trial': int(r[0]), 't0': int(r[1]), 't0_real': int(r[2]) / 1000,
                    'latency': float(r[7]) if r[7] else None, 'note': r[11]})
    return out


def records(d):
    out = []
    for name in ('app.stderr', 'app.stdout'):
        for line in read(f'{d}/{name}').splitlines():
            if line.startswith('orvane-audio '):
                try:
                    out.append(json.loads(line[len('orvane-audio '):]))
                except ValueError:
                    pass
    return out


def match_goes(trials, recs, interval_ms):
    """Each press's page record: the first Space key seen from its press to the next."""
    keys = sorted((r for r in recs if r.get('kind') in ('go', 'key') and r.get('code') == 'Space' and r.get('keyAt')),
                  key=lambda r: r['keyAt'])
    for t in trials:
        t['page'] = next((r for r in keys if t['t0_real'] - 5 <= r['keyAt'] < t['t0_real'] + interval_ms - 100), None)


STEPS = [('X press -> key event', 'keyAt', None), ('key event -> handler', 'handlerAt', 'keyAt'),
         ('handler -> source start', 'startAt', 'handlerAt'), ('start -> quantum rendered', 'renderedAt', 'startAt'),
         ('rendered -> sound at the server', 'sound', 'renderedAt')]


def rendered_at(page):
    """When the audio clock passed the sound's start: the check that saw it, less how far the
    clock had run past the start by then (a check held up by a busy page comes late), and no
    earlier than the check before it."""
    at, after = page.get('renderedAt'), page.get('renderedAfter')
    if at is None or after is None or page.get('currentTime') is None or page.get('startsAt') is None:
        return at
    return max(after, at - 1000 * (page['currentTime'] - page['startsAt']))


def steps(t, heard=True):
    """A press's time, step by step (ms), or None where its page record is missing."""
    page = t.get('page')
    if not page or page.get('kind') != 'go':
        return None
    if t['latency'] is None:
        if heard:
            return None
        # Not heard: the steps on the page alone.
        return {name: page[field] - page[since] if since else page[field] - t['t0_real'] for name, field, since in STEPS[:-1]
                if page.get(field) is not None and (since is None or page.get(since) is not None)}
    at = dict(page, sound=t['t0_real'] + t['latency'], renderedAt=rendered_at(page))
    out, previous = {}, t['t0_real']
    for name, field, since in STEPS:
        if at.get(field) is None:
            return None
        out[name] = at[field] - (at[since] if since else previous)
    if not page.get('rendered'):
        out['start -> quantum rendered'] = float('nan')
    if page.get('when', 0) > page.get('ctxTime', 0):
        out['held back (s on the audio clock)'] = page['when'] - page['ctxTime']
    return out


def describe(t):
    s = steps(t, heard=False)
    if s is None:
        return 'the page saw no key' if not t.get('page') else 'the page saw the key; no source started'
    text = ', '.join(f'{k} {v:.1f}' for k, v in s.items())
    return text if t['latency'] is not None else 'a source started, none heard within the press: ' + text


def stream(d):
    """The web view's stream at the sound server: its sample format, the buffer it asked for and was
    given (the server's log), its latencies while idle, sounding and after (pactl)."""
    log = read(f'{d}/pulse.log').splitlines()
    asked = []
    for i, line in enumerate(log):
        if 'Created input' in line and '"Playback Stream"' in line:
            sample = re.search(r'with sample spec (.*?) and', line)
            req = next((re.search(r'Requested (.*)', x).group(1) for x in log[i:i + 40] if 'Requested tlength' in x), '?')
            final = next((re.search(r'Final latency (\S+ ms)', x).group(1) for x in log[i:i + 40] if 'Final latency' in x), '?')
            asked.append(f'{sample.group(1) if sample else "?"}; {req}; final latency {final}')
    seen = []
    for when in ('before', 'during', 'after'):
        for block in read(f'{d}/sink-inputs-{when}.txt').split('Sink Input #')[1:]:
            if 'WebKitWebProcess' not in block and 'Playback Stream' not in block:
                continue
            bl = re.search(r'Buffer Latency: (\d+) usec', block)
            sl = re.search(r'Sink Latency: (\d+) usec', block)
            corked = re.search(r'Corked: (\S+)', block)
            seen.append(f'{when} {int(bl.group(1)) / 1000:.1f}+{int(sl.group(1)) / 1000:.1f} ms'
                        + (' corked' if corked and corked.group(1) == 'yes' else '') if bl and sl else when + ' ?')
    return asked, seen


def launch_line(d, recs, launched_real):
    contexts = [r for r in recs if r.get('kind') == 'context']
    out = []
    for c in contexts[:2]:
        running = next((r['at'] for r in recs if r.get('kind') == 'state' and r.get('n') == c['n'] and r.get('state') == 'running'), None)
        resume = next((r for r in recs if r.get('kind') == 'resume' and r.get('n') == c['n']), None)
        text = (f'context {c["n"]} made at +{c["madeAt"] - launched_real:.0f} ms: {c.get("sampleRate")} Hz, '
                f'base {1000 * (c.get("baseLatency") or 0):.1f} ms, output {1000 * (c.get("outputLatency") or 0):.1f} ms, '
                f'hint {c.get("latencyHint")}, {c.get("state")}')
        if running is not None:
            text += f', running at +{running - launched_real:.0f} ms'
        if resume:
            text += f', first resume at +{resume["calledAt"] - launched_real:.0f} ms ({resume["stateBefore"]}, took {resume["settledAt"] - resume["calledAt"]:.0f} ms)'
        out.append(text)
    return '; '.join(out) or 'no context recorded'


def launch(d, interval_ms):
    trials = presses(d)
    recs = records(d)
    match_goes(trials, recs, interval_ms)
    L = key_values(f'{d}/launch.txt')
    real = key_values(f'{d}/launch-real.txt')
    launched_real = int(real.get('launch_real_us', 0)) / 1000
    return trials, recs, launched_real, L


def interval_of(d):
    m = re.search(r'interval=(\d+)ms', read(f'{d}/presses.txt'))
    return int(m.group(1)) if m else 1500


def step_table(by_side):
    names = [name for name, _, _ in STEPS]
    print(f'{"":36s} {"program":>22s}   {"bare page":>22s}')
    print(f'{"(ms; median / p90 / max)":36s}')
    for name in names:
        cells = []
        for side, _ in SIDES:
            v = [s[name] for s in by_side.get(side, []) if name in s and s[name] == s[name]]
            cells.append(f'{percentile(v, 50):6.1f} {percentile(v, 90):6.1f} {max(v) if v else float("nan"):7.1f}')
        print(f'{name:36s} {cells[0]:>22s}   {cells[1]:>22s}')


def compare(R):
    base = f'{R}/compare'
    if not os.path.isdir(base):
        return
    print('== key (XTEST Space) -> first sound above -40 dBFS at the sound server, launches interleaved ==')
    rows, per_launch, by_side, details = {}, {}, {}, {}
    for side, name in SIDES:
        dirs = sorted(glob.glob(f'{base}/{side}-[0-9]*'), key=lambda s: int(s.rsplit('-', 1)[1]))
        allv, first, later, heard, total = [], [], [], 0, 0
        per_launch[side], details[side] = [], []
        for d in dirs:
            trials, recs, launched_real, L = launch(d, interval_of(d))
            v = [t['latency'] for t in trials if t['latency'] is not None]
            allv += v
            if trials and trials[0]['latency'] is not None:
                first.append(trials[0]['latency'])
            later += [t['latency'] for t in trials[1:] if t['latency'] is not None]
            heard += len(v)
            total += len(trials)
            by_side.setdefault(side, []).extend(s for s in map(steps, trials) if s)
            label = d.rsplit('-', 1)[1]
            per_launch[side].append(f'{label}: {percentile(v, 50):.1f} ({len(v)}/{len(trials)})')
            asked, seen = stream(d)
            mapped = (int(L['mapped_us']) - int(L['launch_us'])) / 1000 if L.get('mapped_us', '').isdigit() else float('nan')
            ready = (int(L['ready_seen_us']) - int(L['launch_us'])) / 1000 if L.get('ready_seen_us', '').isdigit() else float('nan')
            details[side].append((label, percentile(v, 50), mapped, ready, launch_line(d, recs, launched_real), asked, seen,
                                  [t for t in trials if t['latency'] is None or t['latency'] > LATE_MS]))
        rows[side] = (allv, first, later, heard, total)
    print(f'{"(ms)":36s} {"program":^37s}   {"bare page":^37s}')
    print(f'{"":36s} {"median     p90     p99     max    n":>37s}   {"median     p90     p99     max    n":>37s}')
    for i, label in enumerate(['all presses', 'first press of each launch', 'later presses']):
        print(f'{label:36s} {figures(rows["program"][i]):>37s}   {figures(rows["bare"][i]):>37s}')
    hp, tp = rows['program'][3:]
    hb, tb = rows['bare'][3:]
    print(f'{"presses with sound":36s} {f"{hp}/{tp}":>37s}   {f"{hb}/{tb}":>37s}')
    print('per launch, in run order: median (presses with sound / presses)')
    for side, name in SIDES:
        print(f'  {name:10s} ' + '  '.join(per_launch[side]))
    print()
    print('== where a press\'s time goes (the page\'s audio records) ==')
    step_table(by_side)
    print()
    print('== per launch: what may differ between a fast and a slow one ==')
    for side, name in SIDES:
        for label, med, mapped, ready, ctx, asked, seen, late in details[side]:
            print(f'{name} {label}: median {med:.1f} ms; window at +{mapped:.0f} ms, ready at +{ready:.0f} ms; {ctx}')
            print(f'    stream: {" | ".join(asked) or "not seen in the server log"}; buffer+sink latency {", ".join(seen) or "?"}')
            for t in late:
                lat = 'no sound' if t['latency'] is None else f'{t["latency"]:.1f} ms'
                print(f'    press {t["trial"]}: {lat}: {describe(t)}')
    print()


def memory(path, trials):
    rows = [list(map(int, line.split())) for line in read(path).splitlines() if len(line.split()) == 3]
    if not rows:
        return None
    after50 = trials[49]['t0_real'] * 1000 if len(trials) >= 50 else None
    at50 = next((r for r in rows if after50 is not None and r[0] >= after50), None)
    picks = [('start', rows[0]), ('after 50 presses', at50), ('middle', rows[len(rows) // 2]), ('end', rows[-1])]
    return picks, max(r[2] for r in rows), max(r[1] for r in rows)


def soak(R):
    base = f'{R}/soak'
    if not os.path.isdir(base):
        return
    print('== soak: one launch each, presses at a steady pace ==')
    by_side = {}
    for side, name in SIDES:
        d = f'{base}/{side}'
        if not os.path.isdir(d):
            continue
        trials, recs, launched_real, L = launch(d, interval_of(d))
        v = [t['latency'] for t in trials if t['latency'] is not None]
        silent = [t for t in trials if t['latency'] is None]
        # Space past the last of the program's 20 cues ends the list: that press is silent by design.
        expected = [t for t in silent if side == 'program' and t['trial'] % 21 == 20]
        late = [t for t in trials if t['latency'] is not None and t['latency'] > LATE_MS]
        by_side[side] = [s for s in map(steps, trials) if s]
        alive = 'alive at the end' if os.path.exists(f'{d}/alive.txt') else 'NOT alive at the end'
        print(f'{name}: {alive}; presses with sound {len(v)}/{len(trials)}'
              + (f' ({len(expected)} silent by design: Space after the last cue)' if side == 'program' else '')
              + f'; over {LATE_MS:.0f} ms: {len(late)}')
        print(f'  key -> sound (ms)  median / p90 / p99 / max: ' + ' / '.join(f'{percentile(v, p):.1f}' for p in (50, 90, 99, 100)))
        m = memory(f'{d}/memory.txt', trials)
        if m:
            picks, web_peak, app_peak = m
            print('  memory (MB, program / web process): ' + ';  '.join(
                f'{label} {r[1] / 1024:.0f} / {r[2] / 1024:.0f}' for label, r in picks if r)
                + f';  peak {app_peak / 1024:.0f} / {web_peak / 1024:.0f}')
            at50 = picks[1][1]
            if at50 and at50[2]:
                print(f'  web process peak against its level after 50 presses: {100 * (web_peak / at50[2] - 1):+.0f} %')
        asked, seen = stream(d)
        print(f'  {launch_line(d, recs, launched_real)}')
        print(f'  stream: {" | ".join(asked) or "not seen in the server log"}; buffer+sink latency {", ".join(seen) or "?"}')
        unexpected = [t for t in silent if t not in expected]
        slowest = sorted((t for t in trials if t['latency'] is not None), key=lambda t: -t['latency'])[:3]
        for t in unexpected + slowest:
            lat = 'no sound' if t['latency'] is None else f'{t["latency"]:.1f} ms'
            print(f'    press {t["trial"]}: {lat}: {describe(t)}')
    print('where a soak press\'s time goes (the page\'s audio records):')
    step_table(by_side)
    print()


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    R = sys.argv[1]
    print(read(f'{R}/README.txt').rstrip())
    print()
    compare(R)
    soak(R)
