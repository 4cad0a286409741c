#!/usr/bin/python3
"""Sums up context-order.sh's table: per order, context and time, how many runs heard the tone
whole, late, without its head or not at all, and the median latency of those heard.
usage: context-order-summary.py TABLE.tsv"""
import collections
import re
import sys

import numpy as np

cells = collections.defaultdict(list)
for line in open(sys.argv[1]):
    f = line.rstrip('\n').split('\t')
    if len(f) < 7:
        continue
    lat = re.match(r'latency (\S+)', f[4]).group(1)
    cells[(f[0], f[1], f[2])].append((f[6].split(' ')[0], None if lat == '-' else float(lat)))
print('order mode\tcontext\ttime\twhole/late/head dropped/dropped\tmedian latency of those heard (ms)')
for (label, ctx, t), v in cells.items():
    n = collections.Counter(verdict for verdict, _ in v)
    lats = [lat for _, lat in v if lat is not None]
    median = f'{np.median(lats):.1f}' if lats else '-'
    print(f'{label}\t{ctx}\t{t}\t{n["whole"]}/{n["late"]}/{n["head"]}/{n["dropped"]}\t{median}')
