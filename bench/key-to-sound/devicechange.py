#!/usr/bin/python3
"""A GO pressed WAIT s after the program replaced its audio context for a change of the output
devices. Each round adds a null sink (the next round removes it), waits for the log's
"Contexto de áudio recriado", presses Space WAIT s after the line appeared, and measures the
press's first sound at the sink (-40 dBFS), recorded with bin/kslat -m none all along; a
press without any change 2.5 s before each round's change gives the figure beside it. The
project's cues must not loop and be silent again before the next round (the kit's tone).
Run inside the kit's environment, with the program up and its keys free (the tour ended).
usage: devicechange.py WINDOW-ID PROGRAM-LOG OUT-PREFIX [ROUNDS=8] [WAIT=0.2]"""
import os
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sinkclock import THR, Keyboard, Recording, mono_us, record  # noqa: E402

window, log, prefix = int(sys.argv[1], 0), sys.argv[2], sys.argv[3]
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 8
wait = float(sys.argv[5]) if len(sys.argv) > 5 else 0.2
REBUILT = '"Contexto de áudio recriado"'
rebuilt = lambda: sum(1 for line in open(log, encoding='utf-8', errors='replace') if REBUILT in line)

keys = Keyboard(window)
recorder = record(prefix, rounds * 6 + 6)
time.sleep(5)
presses, plain, module = [], [], None
try:
    for r in range(rounds):
        plain.append(keys.press())
        time.sleep(2.5)
        seen = rebuilt()
        if module:
            subprocess.run(['pactl', 'unload-module', module], check=True)
            module = None
        else:
            module = subprocess.run(['pactl', 'load-module', 'module-null-sink', f'sink_name=extra{r}'],
                                    check=True, capture_output=True, text=True).stdout.strip()
        end = time.time() + 5
        while rebuilt() == seen and time.time() < end:
            time.sleep(0.005)
        if rebuilt() == seen:
            print(f'round {r + 1}: no replacement logged')
            continue
        line_at = mono_us()
        time.sleep(max(0, line_at / 1e6 + wait - mono_us() / 1e6))
        presses.append(keys.press())
        time.sleep(2.5)
finally:
    if module:
        subprocess.run(['pactl', 'unload-module', module])
recorder.wait()

rec = Recording(prefix)
sound = np.abs(rec.left) > THR


def latencies(times):
    out = []
    for t0 in times:
        f = rec.frame(t0)
        hit = np.nonzero(sound[f:f + 2 * rec.fs])[0]
        out.append((rec.mono(f + hit[0]) - t0) / 1000 if len(hit) else None)
    return out


with open(prefix + '.report.txt', 'w') as report:
    for what, lat in ((f'GO {wait} s after a replacement for a device change', latencies(presses)),
                      ('GO with no replacement (the same run)', latencies(plain))):
        heard = [v for v in lat if v is not None]
        line = f'{what}: ' + ' '.join('-' if v is None else f'{v:.0f}' for v in lat) + ' ms'
        if heard:
            line += (f'; median {np.median(heard):.1f}  p90 {np.percentile(heard, 90):.1f}  max {max(heard):.1f}'
                     f'  min {min(heard):.1f} ms  n={len(heard)}/{len(lat)}')
        print(line)
        report.write(line + '\n')
