#!/usr/bin/python3
"""How a long run of GOs changes over its course: the kit's soak.sh (or any kslat run of a
tone) read in blocks of presses. For each block: the median key-to-sound latency, the
median gap the kit reports before the first sound, and the median and largest audio missing
from the tone (its length less the length heard above -40 dBFS at the sink; our click-free
fade-in alone accounts for about 2.3 ms of it). A figure that moves steadily from block to
block is a drift of the output, which a short run cannot show.
usage: soak-trend.py RESULTS_DIR [TONE_MS=500] [BLOCK=50]"""
import sys
import wave

import numpy as np

THRESHOLD = 328  # -40 dBFS of 16-bit full scale, the kit's onset threshold


def read_run(prefix):
    with wave.open(prefix + '.wav') as w:
        rate = w.getframerate()
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2)[:, 0].astype(int)
    lines = open(prefix + '.tsv').read().splitlines()
    header = lines[0].split('\t')
    rows = [dict(zip(header, line.split('\t'))) for line in lines[1:]]
    return rate, samples, rows


def missing_ms(samples, rate, start, tone_ms):
    frames_per_ms = rate / 1000.0
    segment = samples[start:start + int(frames_per_ms * (tone_ms + 200))]
    heard = np.nonzero(np.abs(segment) > THRESHOLD)[0]
    return tone_ms - (heard[-1] + 1) / frames_per_ms if len(heard) else tone_ms


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    results = sys.argv[1]
    tone_ms = float(sys.argv[2]) if len(sys.argv) > 2 else 500.0
    block = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    rate, samples, rows = read_run(results.rstrip('/') + '/kslat')
    blocks = {}
    for index, row in enumerate(rows):
        # Silent presses (Space past the end of the list) have no sound frame.
        if not row.get('sound_frame', '').isdigit():
            continue
        entry = blocks.setdefault(index // block, {'latency': [], 'gap': [], 'missing': []})
        entry['latency'].append(float(row['latency_ms']))
        entry['gap'].append(float(row['gap_ms']))
        entry['missing'].append(missing_ms(samples, rate, int(row['sound_frame']), tone_ms))
    print(f'{"presses":>11}  {"latency":>8}  {"gap":>6}  {"missing":>8}  {"max":>7}  (ms, medians but max)')
    for number, entry in sorted(blocks.items()):
        first, last = number * block, number * block + block - 1
        print(f'{first:>5}-{last:<5}  {np.median(entry["latency"]):8.2f}  {np.median(entry["gap"]):6.2f}'
              f'  {np.median(entry["missing"]):8.2f}  {max(entry["missing"]):7.2f}')


if __name__ == '__main__':
    main()
