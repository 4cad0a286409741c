#!/bin/bash
# cases.sh KIT CASE [results-dir] — the key-to-sound cases that the kit's compare.sh leaves
# out, measured the same way (bin/kslat, its null sink, its private X and sound server).
# KIT is a writable copy of the key-to-sound kit with its helpers built (make -C KIT/src).
#   cross    GO while another cue sounds: a project of a looping hum at -66 dBFS (below
#            the -40 dBFS onset threshold, even after the leveller's +10 dB) alternating with
#            the tone; Space steps through them, so every second press crossfades from the
#            hum into the tone. Make it with make-project.mjs (see OVP_CROSS).
#   rebuild  a press just after the audio context was replaced: the web process is stopped
#            for 11 s (as when the machine sleeps), the program's heartbeat then replaces the
#            context, and one press follows REBUILD_WAIT s later; ROUNDS rounds.
#   devicechange  a press DEVICE_WAIT s after the audio context was replaced for a change of
#            the output devices: a null sink is added (then removed, the next round), the
#            program replaces its context at its next heartbeat, and the press follows the
#            log's "Contexto de áudio recriado" by DEVICE_WAIT s (devicechange.py); ROUNDS rounds.
#   recover  the settings' restart-audio button pressed while a looping tone sounds
#            (recover.py drives the program through WebKitWebDriver): the silence at the
#            sink around each press and when the cue is heard again; ROUNDS presses. The
#            project (OVP_LOOP) is written when missing: one cue looping a 2 s sine.
#   big      the kit's own comparison (compare.sh: every GO, the first GO of each launch,
#            launch to ready, beside the bare page) with a show of 500 cues, each its own
#            500 ms tone at the level of the kit's tone from its first sample (silent again
#            before the next press), written with its audio into the kit's audio cache when it
#            is not there yet. (A quieter start would reach the -40 dBFS onset later through
#            the program's click-free fade-in than the bare page's tone does, and read as latency.)
# Knobs: ORVANE=<program> N=20 INTERVAL=1500 ROUNDS=8 REBUILD_WAIT=2 DEVICE_WAIT=0.2 BENCH_DISPLAY=77
#        OVP_LOOP=KIT/home/Shows/Loop1.ovp
#        OVP_CROSS=KIT/home/Shows/Cross24.ovp OVP=KIT/home/Shows/Tone25.ovp
#        OVP_BIG=KIT/home/Shows/Tone500s.ovp LAUNCHES=4 (big)
set -u
KIT=$(cd "${1:?KIT}" && pwd); CASE=${2:?CASE}; export BENCH=$KIT
R=${3:-$KIT/results/$CASE-$(date +%Y%m%d-%H%M%S)}; mkdir -p "$R"
. "$KIT/bench-env.sh"
ORVANE=${ORVANE:?set ORVANE to the program}; N=${N:-20}; INTERVAL=${INTERVAL:-1500}
ROUNDS=${ROUNDS:-8}; REBUILD_WAIT=${REBUILD_WAIT:-2}; DEVICE_WAIT=${DEVICE_WAIT:-0.2}
HERE=$(cd "$(dirname "$0")" && pwd)
OLOG=$XDG_DATA_HOME/com.quillmere.orvane/logs/app.log
case $CASE in
  big)
    OVP=${OVP_BIG:-$KIT/home/Shows/Tone500s.ovp}
    if [ ! -f "$OVP" ]; then
      node --input-type=module -e "import { bigShow, writeSavedProject } from '$(cd "$(dirname "$0")/../../ui/bench" && pwd)/big-show.mjs';
        const tones = bigShow(500, { seconds: 0.5, firstSeconds: 0.5, steady: true }).map((track) => ({ ...track, loop: false }));
        writeSavedProject(process.argv[1], tones, process.env.XDG_DATA_HOME);" "$OVP" || exit 2
    fi
    OVP=$OVP exec "$KIT/compare.sh" "$R" ;;
  cross) OVP=${OVP_CROSS:-$KIT/home/Shows/Cross24.ovp} ;;
  rebuild|devicechange) OVP=${OVP:-$KIT/home/Shows/Tone25.ovp} ;;
  recover)
    OVP=${OVP_LOOP:-$KIT/home/Shows/Loop1.ovp}
    if [ ! -f "$OVP" ]; then
      sox -n -r 44100 -c 1 -b 16 "$KIT/page/loop.wav" synth 2 sine 440 vol 0.3 || exit 2
      node "$HERE/make-project.mjs" "$OVP" 1 "$KIT/page/loop.wav:loop" || exit 2
    fi ;;
  *) echo "unknown case $CASE"; exit 2 ;;
esac
[ -f "$OVP" ] || { echo "no project $OVP"; exit 2; }
started_infra=0
if ! pactl info >/dev/null 2>&1 || ! [ -e /tmp/.X11-unix/X${DISPLAY#:} ]; then "$KIT/bench-up.sh" >/dev/null; started_infra=1; fi

APP_XW=; APP_PID=
stop_app() {
  [ -n "$APP_PID" ] || return 0
  local kids; kids=$(ps -o pid= --ppid "$APP_XW" 2>/dev/null)
  kill -CONT $(ps -o pid= --ppid "$APP_PID" 2>/dev/null) 2>/dev/null
  kill "$APP_PID" 2>/dev/null
  for i in $(seq 500); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.01; done
  kill -0 "$APP_PID" 2>/dev/null && kill -9 "$APP_PID"
  sleep 0.5
  for k in $(ps -o pid= --ppid "$APP_XW" 2>/dev/null) $kids; do kill "$k" 2>/dev/null; done
  wait "$APP_XW" 2>/dev/null; APP_PID=
}
trap 'stop_app; [ $started_infra = 1 ] && "$KIT/bench-down.sh"' EXIT

if [ "$CASE" = recover ]; then
  [ -f "$OLOG" ] && : >"$OLOG"
  /usr/bin/python3 "$HERE/recover.py" "$ORVANE" "$OVP" "$R/recover" "$ROUNDS" | tee "$R/report.txt"
  exit
fi

# The program trims a long log as it starts, which would throw out a count of its lines; it starts empty.
[ -f "$OLOG" ] && : >"$OLOG"
LOGLINES=0
xwaitmap -t 60 Orvane -- sh -c "exec $ORVANE '$OVP' >'$R/app.stdout'" >"$R/launch.txt" 2>"$R/app.stderr" &
APP_XW=$!
for i in $(seq 6000); do grep -q 'mapped_us=' "$R/launch.txt" 2>/dev/null && break; sleep 0.01; done
APP_PID=$(sed -n 's/^pid=\([0-9]*\).*/\1/p' "$R/launch.txt")
WID=$(sed -n 's/.*wid=\([^ ]*\).*/\1/p' "$R/launch.txt")
for i in $(seq 3000); do tail -n +$((LOGLINES + 1)) "$OLOG" 2>/dev/null | grep -q '"Projeto carregado"' && break; sleep 0.01; done
sleep 1
# A first run opens the guided tour, which holds the keys until Escape ends it.
kslat -w "$WID" -n 1 -L 300 -k Escape -o "$R/escape" >/dev/null 2>&1
sleep 0.5

if [ "$CASE" = devicechange ]; then
  /usr/bin/python3 "$HERE/devicechange.py" "$WID" "$OLOG" "$R/devicechange" "$ROUNDS" "$DEVICE_WAIT" | tee "$R/report.txt"
elif [ "$CASE" = cross ]; then
  kslat -w "$WID" -n "$N" -i "$INTERVAL" -k space -o "$R/kslat" 2>"$R/kslat.stderr" >"$R/kslat-summary.txt"
  # Trials 0, 2, 4… start the hum (no onset above the threshold); 1, 3, 5… crossfade into the tone.
  /usr/bin/python3 - "$R/kslat.tsv" <<'EOF' | tee "$R/report.txt"
import sys, numpy as np
rows = [l.split('\t') for l in open(sys.argv[1]).read().splitlines()[1:]]
v = [float(r[6]) for r in rows if int(r[0]) % 2 == 1 and r[6]]
quiet = sum(1 for r in rows if int(r[0]) % 2 == 0 and 'NO_SOUND' in r[-1])
print(f'GO while a cue sounds (hum -> tone): median {np.median(v):.1f}  p90 {np.percentile(v, 90):.1f}  max {max(v):.1f}  min {min(v):.1f} ms  n={len(v)}'
      f'  (hum presses below the threshold: {quiet}/{(len(rows) + 1) // 2})')
EOF
else
  WEB=$(ps -o pid=,comm= --ppid "$APP_PID" | awk '/WebKitWebProc/ {print $1}')
  for r in $(seq "$ROUNDS"); do
    kill -STOP $WEB; sleep 11; kill -CONT $WEB
    sleep "$REBUILD_WAIT"
    kslat -w "$WID" -n 1 -L 500 -k space -o "$R/round-$r" 2>"$R/round-$r.stderr" >"$R/round-$r.txt"
    sleep 1
  done
  tail -n +$((LOGLINES + 1)) "$OLOG" >"$R/app.log"
  /usr/bin/python3 - "$R" "$ROUNDS" <<'EOF' | tee "$R/report.txt"
import sys, numpy as np, re
R, n = sys.argv[1], int(sys.argv[2])
v = []
for r in range(1, n + 1):
    rows = [l.split('\t') for l in open(f'{R}/round-{r}.tsv').read().splitlines()[1:]]
    if rows and rows[0][6]: v.append(float(rows[0][6]))
log = open(f'{R}/app.log').read()
rebuilt = re.findall(r'"reason":"([^"]*)"', log)
print(f'press {sys.argv[0] and ""}after a context rebuild: median {np.median(v):.1f}  p90 {np.percentile(v, 90):.1f}  max {max(v):.1f}  min {min(v):.1f} ms  n={len(v)}/{n}'
      f'  (rebuilds logged: {len(rebuilt)}, reasons {sorted(set(rebuilt))})')
EOF
fi
