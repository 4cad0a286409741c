#!/bin/bash
# context-order.sh KIT [results-dir] — whether a web view's audio context, made after another
# in the same web process, holds back or drops the head of its first sounds as the process's
# first context does. Plays context-order.html in the kit's bare shell (bin/wkbench, no
# program code), once per order and mode, recording the sink with bin/kslat -m none (no key:
# only its reference clicks, which time the recording on CLOCK_MONOTONIC).
#   orders: first closed kept sounding replace idle recover (see the page); modes: go clock
# Knobs: ORDERS="first closed kept sounding replace idle" MODES="go clock" ROUNDS=1 IDLE=20
#        TIMES=0.05,0.5,1,1.5,2.5 WORKLET=0 (1: every context loads an audio-worklet module)
#        CHAIN=0 (1: the tones pass through a master chain with a compressor)
#        BENCH_DISPLAY=77 NICE=0 (e.g. -10 on a busy machine: the bare shell, its web process and
#        the kit's sound server then run ahead of the rest, so what shows is the web view's own)
set -u
KIT=$(cd "${1:?KIT}" && pwd); export BENCH=$KIT
HERE=$(cd "$(dirname "$0")" && pwd)
R=${2:-$KIT/results/context-order-$(date +%Y%m%d-%H%M%S)}; mkdir -p "$R"; R=$(cd "$R" && pwd)
. "$KIT/bench-env.sh"
ORDERS=${ORDERS:-first closed kept sounding replace idle}; MODES=${MODES:-go clock}
ROUNDS=${ROUNDS:-1}; IDLE=${IDLE:-20}; NICE=${NICE:-0}; TIMES=${TIMES:-0.05,0.5,1,1.5,2.5}; WORKLET=${WORKLET:-0}; CHAIN=${CHAIN:-0}
started_infra=0
if ! pactl info >/dev/null 2>&1 || ! [ -e /tmp/.X11-unix/X${DISPLAY#:} ]; then "$KIT/bench-up.sh" >/dev/null; started_infra=1; fi
[ "$NICE" != 0 ] && [ -f "$XDG_RUNTIME_DIR/pulse.pid" ] && renice -n "$NICE" -p "$(cat "$XDG_RUNTIME_DIR/pulse.pid")" >/dev/null
WK=; KS=
cleanup() {
  [ -n "$WK" ] && kill "$WK" 2>/dev/null
  [ -n "$KS" ] && kill "$KS" 2>/dev/null
  [ $started_infra = 1 ] && "$KIT/bench-down.sh"
}
trap cleanup EXIT

seconds() {  # how long the page plays, for the recording's length
  case $1 in first) echo 4 ;; closed|kept|sounding|recover) echo 9 ;; replace) echo 14 ;; idle) echo $((IDLE + 10)) ;; *) echo 10 ;; esac
}
: >"$R/table.tsv"
for round in $(seq "$ROUNDS"); do
  for order in $ORDERS; do
    for mode in $MODES; do
      p="$R/$order-$mode-$round"
      # kslat settles about 3-4 s before its first click; the page starts once the clicks run and
      # may take seconds to load on a busy machine: the recording runs on well after it should end.
      kslat -m none -n $(( $(seconds "$order") + 20 )) -i 1000 -j 0 -o "$p" >"$p.kslat.txt" 2>"$p.kslat.stderr" &
      KS=$!
      sleep 5
      /usr/bin/python3 -c 'import time; print((time.clock_gettime_ns(time.CLOCK_REALTIME) - time.clock_gettime_ns(time.CLOCK_MONOTONIC)) // 1000)' >"$p.clock"
      nice -n "$NICE" wkbench "file://$HERE/context-order.html?order=$order&mode=$mode&idle=$IDLE&times=$TIMES&worklet=$WORKLET&chain=$CHAIN" ctxorder >"$p.stdout" 2>"$p.stderr" &
      WK=$!
      for i in $(seq $(( ($(seconds "$order") + 20) * 10 ))); do grep -Eq 'TITLE [0-9]+ (done|error)' "$p.stdout" && break; sleep 0.1; done
      sleep 0.3
      kill "$WK" 2>/dev/null; wait "$WK" 2>/dev/null; WK=
      wait "$KS"; KS=
      /usr/bin/python3 "$HERE/context-order.py" "$p" "$order" "$mode" | tee -a "$R/table.tsv"
    done
  done
done
/usr/bin/python3 "$HERE/context-order-summary.py" "$R/table.tsv" | tee "$R/summary.txt"
echo "results in $R"
