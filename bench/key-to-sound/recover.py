#!/usr/bin/python3
"""The restart-audio button pressed while a looping cue sounds, measured at the sink.
Starts the program through WebKitWebDriver (--automation) on PROJECT, whose first cue loops a
steady tone, starts that cue with a click on its row, records the sink with bin/kslat -m none (its reference
clicks time the recording on CLOCK_MONOTONIC) and presses the settings' restart-audio button
ROUNDS times, 3 s apart. For each press: how long the sink was silent (the declick dip, then
nothing until the cue sounds again) and how long after the press the cue was heard again.
Run inside the kit's environment (. KIT/bench-env.sh), with the kit's helpers on PATH.
usage: recover.py PROGRAM PROJECT OUT-PREFIX [ROUNDS=8]"""
import json
import os
import socket
import subprocess
import sys
import time
import urllib.request

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sinkclock import Recording, mono_us, record  # noqa: E402

program, project, prefix = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 8
env = dict(os.environ, GSETTINGS_BACKEND='memory', NO_AT_BRIDGE='1')

s = socket.socket()
s.bind(('127.0.0.1', 0))
port = s.getsockname()[1]
s.close()
driver = subprocess.Popen(['WebKitWebDriver', f'--port={port}'], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True)
base = f'http://127.0.0.1:{port}'


def call(method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method, headers={'Content-Type': 'application/json'})
    with urllib.request.urlopen(req, timeout=60) as r:
        return json.load(r)['value']


presses = []
recorder = None
sid = None
try:
    for _ in range(200):
        try:
            call('GET', '/status')
            break
        except Exception:
            time.sleep(0.05)
    caps = {'webkitgtk:browserOptions': {'binary': program, 'args': ['--automation', project]}}
    sid = call('POST', '/session', {'capabilities': {'alwaysMatch': caps}})['sessionId']
    S = f'/session/{sid}'
    ex = lambda script, *a: call('POST', S + '/execute/sync', {'script': script, 'args': list(a)})

    def wait(cond, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            try:
                if ex(f'return !!({cond});'):
                    return
            except Exception:
                pass
            time.sleep(0.05)
        raise RuntimeError('timed out waiting for ' + cond)

    wait("document.querySelectorAll('.cue-item').length > 0")
    time.sleep(1)
    ex("document.querySelector('.tour-card .tour-skip')?.click()")
    recorder = record(prefix, rounds * 3 + 30, env)
    time.sleep(5)
    # A click on the cue's row plays it.
    ex("document.querySelector('.cue-item .cue-index').click()")
    wait("document.querySelector('.cue-item.playing')", 10)
    time.sleep(2)
    ex("if (!document.querySelector('.settings-popover .audio-restart-setting')) {"
       " if (!document.querySelector('.main-menu-popover')) document.querySelector('.topbar-actions .ov-btn').click(); }")
    wait("document.querySelectorAll('.main-menu-popover > .btn').length > 2 || document.querySelector('.settings-popover')")
    ex("if (!document.querySelector('.settings-popover')) document.querySelectorAll('.main-menu-popover > .btn')[2].click()")
    wait("document.querySelector('.settings-popover .audio-restart-setting button')")
    time.sleep(1)
    for _ in range(rounds):
        before = mono_us()
        ex("document.querySelector('.settings-popover .audio-restart-setting button').click()")
        presses.append((before + mono_us()) / 2)
        time.sleep(3)
    recorder.wait()
    recorder = None
finally:
    if recorder:
        recorder.kill()
    if sid:
        try:
            call('DELETE', f'/session/{sid}')
        except Exception:
            pass
    driver.terminate()
    try:
        driver.wait(5)
    except Exception:
        driver.kill()

rec = Recording(prefix)
loud = rec.loud()
fs = rec.fs
gaps, backs = [], []
with open(prefix + '.report.txt', 'w') as report:
    for i, t in enumerate(presses):
        # The press's silence is the longest quiet stretch from just before it to 3 s after it:
        # a short underrun of a busy machine may come first.
        f0 = max(0, rec.frame(t) - fs // 20)
        seg = loud[f0:f0 + 3 * fs]
        if len(seg) < 3 * fs:
            line = f'press {i + 1}: after the end of the recording'
        else:
            edges = np.diff(np.concatenate(([1], seg.astype(int), [1])))
            starts, ends = np.nonzero(edges == -1)[0], np.nonzero(edges == 1)[0]
            if not len(starts):
                line = f'press {i + 1}: no dip at all'
            else:
                j = int(np.argmax(ends - starts))
                gaps.append((ends[j] - starts[j]) / fs * 1000)
                if ends[j] >= len(seg):
                    line = f'press {i + 1}: silent for 3 s and more'
                else:
                    backs.append((rec.mono(f0 + ends[j]) - t) / 1000)
                    line = f'press {i + 1}: silent {gaps[-1]:.1f} ms, heard again {backs[-1]:.1f} ms after the press'
        print(line)
        report.write(line + '\n')
    if gaps:
        summary = (f'recover while a looping cue sounds: silence at the sink median {np.median(gaps):.1f}  max {max(gaps):.1f}'
                   f'  min {min(gaps):.1f} ms; heard again after the press median {np.median(backs) if backs else float("nan"):.1f} ms'
                   f'  n={len(gaps)}/{len(presses)}')
        print(summary)
        report.write(summary + '\n')
