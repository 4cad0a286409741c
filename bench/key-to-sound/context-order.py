#!/usr/bin/python3
"""Reads one run of context-order.html: PREFIX.wav and PREFIX.tsv (bin/kslat -m none, which
records the sink and times its reference clicks on CLOCK_MONOTONIC) and PREFIX.stdout
(bin/wkbench: every title of the page stamped on CLOCK_MONOTONIC). For each tone the page
played it prints when it was heard against when it was asked for, how much of it was heard
and a verdict: whole, late, head dropped, dropped.
usage: context-order.py PREFIX [ORDER MODE]   (prints one tab-separated line per tone)"""
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sinkclock import THR, Recording  # noqa: E402

TIMES = [0.05, 0.5, 1, 1.5, 2.5]  # unless the page says otherwise
TONE_MS = 200
AMPLITUDE = 0.25
freq = lambda c, k: 600 + 200 * k + 1000 * c

prefix = sys.argv[1]
label = ' '.join(sys.argv[2:4])
rec = Recording(prefix)
fs, x, mono = rec.fs, rec.left, rec.mono

# The page's milestones, on its wall clock; PREFIX.clock holds CLOCK_REALTIME - CLOCK_MONOTONIC (us).
rt_minus_mono = float(open(prefix + '.clock').read().split()[0])
mono_of = lambda epoch_ms: float(epoch_ms) * 1000 - rt_minus_mono
events = []
for line in open(prefix + '.stdout'):
    m = re.match(r'TITLE (\d+) (\S+)', line)
    if m:
        events.append(m.group(2).split(':'))
        if events[-1][0] == 'times':
            TIMES = [float(t) for t in events[-1][1].split(',')]

asked = []  # (context, tone, CLOCK_MONOTONIC us at which it should sound, ignoring the output's own latency, clock)
running = {int(p[1]): (float(p[2]), mono_of(p[3])) for p in events if p[0] == 'clk'}
for parts in events:
    if parts[0] == 'go':
        c, k = int(parts[1]), int(parts[2])
        asked.append((c, k, mono_of(parts[4]), float(parts[3])))
    elif parts[0] == 'sched':
        c, ct = int(parts[1]), float(parts[2])
        if c not in running:
            continue
        ct_run, at_run = running[c]
        for k, tk in enumerate(TIMES):
            asked.append((c, k, at_run - (ct_run - tk) * 1e6, ct))
if not asked:
    sys.exit(f'{prefix}: no tones in the page\'s output')


def band(seg, hz):
    """The amplitude of the one frequency along seg: demodulated, then two 10 ms averages, whose
    nulls fall on every other tone of the page (all of them 200 Hz apart)."""
    n = np.arange(len(seg))
    y = seg * np.exp(-2j * np.pi * hz * n / fs)
    box = np.ones(fs // 100) / (fs // 100)
    return 2 * np.abs(np.convolve(np.convolve(y, box, 'same'), box, 'same'))


out = []
for c, k, due, ct in asked:
    f0 = max(0, rec.frame(due - 20000))
    seg = x[f0:f0 + 5 * fs]
    amp = band(seg, freq(c, k))
    # Heard where the tone stands above half its level: the smoothing spreads an edge evenly both ways.
    heard_at = np.nonzero(amp > AMPLITUDE / 2)[0]
    if not len(heard_at):
        out.append((c, k, None, 0))
        continue
    # The onset: the first sample above -40 dBFS in the 10 ms before the tone's level is half-way up.
    h = heard_at[0]
    lo = max(0, h - fs // 100)
    above = np.nonzero(np.abs(seg[lo:h + 1]) > THR)[0]
    onset = f0 + lo + (above[0] if len(above) else h - lo)
    out.append((c, k, (mono(onset) - due) / 1000, len(heard_at) / fs * 1000))

# The bare page's GO reaches the sink in about 16 ms (33 ms at worst); later than 50 ms is late.
LATE_MS = 50
for (c, k, lat, heard), (_, _, _, ct) in zip(out, asked):
    if lat is None:
        verdict = 'dropped'
    elif heard < TONE_MS - 10:
        verdict = f'head dropped ({TONE_MS - heard:.0f} ms lost)'
    elif lat > LATE_MS:
        verdict = f'late ({lat:.0f} ms)'
    else:
        verdict = 'whole'
    lat_text = '-' if lat is None else f'{lat:.1f}'
    print(f'{label}\tctx{c}\tt={TIMES[k]}\tclock {ct:.3f} s\tlatency {lat_text} ms\theard {heard:.0f} ms\t{verdict}')
print(f'{label}\t(sink {fs} Hz; {rec.clicks} reference clicks; the clock is the context\'s at the GO, or when the tones were scheduled)')
