"""The sink's recording on CLOCK_MONOTONIC, for the scripts beside it: bin/kslat -m none records
the sink's monitor and plays its reference clicks (right channel only) at known times, with
no key pressed; the clicks tie the recording's frames to CLOCK_MONOTONIC."""
import ctypes
import subprocess
import time
import wave

import numpy as np

THR = 10 ** (-40 / 20)


def mono_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def record(prefix, seconds, env=None):
    """Starts recording for about `seconds` (kslat settles some 3 s before its first click)."""
    return subprocess.Popen(['kslat', '-m', 'none', '-n', str(int(seconds) + 1), '-i', '1000', '-j', '0', '-o', prefix],
                            env=env, stdout=open(prefix + '.kslat.txt', 'w'), stderr=subprocess.DEVNULL)


class Recording:
    """PREFIX.wav and PREFIX.tsv of a kslat run: the left channel (the program's sound) and
    the mapping between its frames and CLOCK_MONOTONIC microseconds."""

    def __init__(self, prefix):
        w = wave.open(prefix + '.wav')
        self.fs = w.getframerate()
        self.left = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2)[:, 0].astype(float) / 32768
        rows = [line.split('\t') for line in open(prefix + '.tsv').read().splitlines()[1:]]
        played = lambda r: len(r) > 9 and r[9] not in ('', 'nan')
        rp = [float(r[9]) for r in rows if played(r)]
        rp_med = float(np.median(rp)) if rp else 20.0
        pts = [(int(r[3]), int(r[1]) + (float(r[9]) if played(r) else rp_med) * 1000)
               for r in rows if len(r) > 3 and r[3] not in ('', '-1')]
        if len(pts) < 2:
            raise SystemExit(f'{prefix}: too few reference clicks ({len(pts)})')
        self.clicks = len(pts)
        self._b, self._a = np.polyfit(*np.array(pts, dtype=float).T, 1)

    def mono(self, frame):
        return self._a + self._b * frame

    def frame(self, us):
        return int(round((us - self._a) / self._b))

    def loud(self):
        """Above -40 dBFS within the 2 ms around each sample, so a sine's zero crossings are not silence."""
        win = self.fs // 500
        return np.convolve((np.abs(self.left) > THR).astype(float), np.ones(win), 'same') > 0


class Keyboard:
    """Presses a key through XTEST, as bin/kslat does, giving the press's CLOCK_MONOTONIC time."""

    def __init__(self, window, key='space'):
        self.x = ctypes.cdll.LoadLibrary('libX11.so.6')
        self.xt = ctypes.cdll.LoadLibrary('libXtst.so.6')
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.dpy = ctypes.c_void_p(self.x.XOpenDisplay(None))
        if not self.dpy:
            raise SystemExit('cannot open the display')
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.code = self.x.XKeysymToKeycode(self.dpy, ctypes.c_ulong(self.x.XStringToKeysym(key.encode())))
        self.x.XSetInputFocus(self.dpy, ctypes.c_ulong(window), 1, 0)
        self.x.XSync(self.dpy, 0)

    def press(self):
        t0 = mono_us()
        self.xt.XTestFakeKeyEvent(self.dpy, self.code, 1, 0)
        self.x.XSync(self.dpy, 0)
        time.sleep(0.04)
        self.xt.XTestFakeKeyEvent(self.dpy, self.code, 0, 0)
        self.x.XSync(self.dpy, 0)
        return t0
