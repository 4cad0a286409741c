#!/usr/bin/env bash
# run.sh MODE — from a key press to the first sound at the sound server, for the program and
# for a bare WebKitGTK page (the web view's floor) side by side, in one private session: an
# Xvfb display and a PulseAudio server of their own, whose 50 kHz null sink "bench" is
# recorded for the whole run (a 44.1/48 kHz null sink drifts against the system clock, and
# the web view then drops the head of sounds). Needs `make bench`'s tools in build/.
#   compare  LAUNCHES rounds of (program, bare page), one launch each, interleaved: after
#            "ready", N Space presses INTERVAL ms apart (+0..200 ms), each timed by
#            build/key_to_sound. The project: 25 cues of the tone, made with the program's
#            own format (make-project.mjs).
#   soak     one launch of each (SOAK=program,bare): SOAK_N presses SOAK_INTERVAL ms apart;
#            presses with sound, the onset figures, and the web process's memory at the start,
#            after 50 presses, in the middle, at the end and at its peak. The program's
#            project: 20 cues with five effects each (every 21st Space ends the list: silent).
#   bench    compare, then soak, with the short defaults below (what `make bench` runs).
# Per launch the results folder keeps the presses (presses.tsv), the page's audio records
# (the context's rate and latencies, when it was made and resumed; per GO the key event, the
# handler, the source's start and the audio clock's first quantum with the sound), the
# sound server's view of the stream (pactl list sink-inputs before, during and after the
# presses; the server's log of the streams' buffers) and the program's log. report.py
# prints the figures from it again.
# Knobs: LAUNCHES=4 N=10 INTERVAL=1500 SOAK=program,bare SOAK_N=60 SOAK_INTERVAL=1500
#        ORVANE=build/orvane RESULTS=build/key-to-sound/MODE-<time>
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
mode=${1:-}
case $mode in compare|soak|bench) ;; *) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;; esac
# Always a display, a session bus and a sound server of our own, never the desktop's.
if [ -z "${KTS_SESSION:-}" ]; then KTS_SESSION=1 exec "$root/scripts/with-display" "$0" "$@"; fi

build=${BUILD_DIR:-$root/build}
ORVANE=${ORVANE:-$build/orvane}
LAUNCHES=${LAUNCHES:-4}; N=${N:-10}; INTERVAL=${INTERVAL:-1500}
SOAK=${SOAK:-program,bare}; SOAK_N=${SOAK_N:-60}; SOAK_INTERVAL=${SOAK_INTERVAL:-1500}
R=${RESULTS:-$root/build/key-to-sound/$mode-$(date +%Y%m%d-%H%M%S)}
for tool in key_to_sound launch_window bare_audio_page; do
  [ -x "$build/$tool" ] || { echo "run.sh: no $build/$tool (make bench builds it)"; exit 2; }
done
[ -x "$ORVANE" ] || { echo "run.sh: no program at $ORVANE"; exit 2; }
mkdir -p "$R"
R=$(cd "$R" && pwd)

# ---- the private session ----
W=$(mktemp -d /tmp/orvane-kts-XXXXXX)
export HOME=$W/home XDG_RUNTIME_DIR=$W/run
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
mkdir -p "$HOME/Shows" "$XDG_RUNTIME_DIR" "$W/pulse" "$W/pulse-config/pulse"
chmod 700 "$XDG_RUNTIME_DIR" "$W/pulse"
OLOG=$XDG_DATA_HOME/com.quillmere.orvane/logs/app.log
PULSE_LOG=$W/pulse.log
APP_PID=; LAUNCHER=; PULSE_PID=
stop_app() {
  [ -n "$APP_PID" ] || return 0
  kill "$APP_PID" 2>/dev/null
  for _ in $(seq 500); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.01; done
  kill -9 "$APP_PID" 2>/dev/null
  # What the program left behind is the launcher's now (it is their subreaper).
  for _ in $(seq 300); do kill -0 "$LAUNCHER" 2>/dev/null || break; sleep 0.01; done
  for k in $(ps -o pid= --ppid "$LAUNCHER" 2>/dev/null); do kill "$k" 2>/dev/null; done
  wait "$LAUNCHER" 2>/dev/null
  APP_PID=
}
cleanup() {
  stop_app
  [ -z "$PULSE_PID" ] || kill "$PULSE_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$W"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server's own defaults at the sink's rate, so no stream is resampled on the way.
printf 'default-sample-rate = 50000\nalternate-sample-rate = 50000\n' >"$W/pulse-config/pulse/daemon.conf"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$W/pulse" XDG_RUNTIME_DIR="$W/pulse" XDG_CONFIG_HOME="$W/pulse-config" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$PULSE_LOG" --log-level=info \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$W/pulse/native" \
    -L "module-null-sink sink_name=bench format=s16le rate=50000 channels=2" >/dev/null 2>&1 &
PULSE_PID=$!
export PULSE_SERVER=unix:$W/pulse/native PULSE_SINK=bench
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink bench 2>/dev/null || { echo "run.sh: the sound server did not start"; exit 1; }

node "$here/bare-page.mjs" "$W/page" || exit 1
node "$here/make-project.mjs" "$HOME/Shows/Tone25.ovp" 25 "$W/page/tone.wav" >/dev/null || exit 1
node "$here/make-project.mjs" --fx "$HOME/Shows/Fx20.ovp" 20 "$W/page/tone.wav" >/dev/null || exit 1

{ echo "# $(date -Is) run.sh $mode  LAUNCHES=$LAUNCHES N=$N INTERVAL=$INTERVAL SOAK=$SOAK SOAK_N=$SOAK_N SOAK_INTERVAL=$SOAK_INTERVAL"
  echo "# program: $ORVANE ($(git -C "$root" log -1 --format=%h 2>/dev/null))"
  echo "# webkit: $(dpkg-query -W -f='${Version}' libwebkit2gtk-4.1-0 2>/dev/null)  kernel $(uname -r)  cpus $(nproc)"
  pactl info | grep -E 'Server Version|Default Sample'
  echo "# load before: $(cut -d' ' -f1-3 /proc/loadavg)"; } >"$R/README.txt"

# $1 = program|bare, $2 = the launch's folder, $3 = the project. Sets APP_PID, LAUNCHER, WID.
launch() {
  local d=$2 name
  local -a cmd
  mkdir -p "$d"
  # The program trims a long log as it starts; every launch starts from an empty one.
  [ -f "$OLOG" ] && : >"$OLOG"
  wc -l <"$PULSE_LOG" >"$d/.pulse-lines"
  if [ "$1" = program ]; then
    name=Orvane; cmd=(env ORVANE_AUDIO_TRACE=1 ORVANE_STARTUP_TRACE=1 "$ORVANE" "$3")
  else
    name=bare_audio_page; cmd=("$build/bare_audio_page" "file://$W/page/index.html" bare_audio_page)
  fi
  echo "launch_real_us=$(($(date +%s%N) / 1000))" >"$d/launch-real.txt"
  "$build/launch_window" -t 60 "$name" -- sh -c 'out=$1; shift; exec "$@" >"$out"' sh "$d/app.stdout" "${cmd[@]}" \
    >"$d/launch.txt" 2>"$d/app.stderr" &
  LAUNCHER=$!
  for _ in $(seq 6000); do grep -q 'mapped_us=' "$d/launch.txt" 2>/dev/null && break; sleep 0.01; done
  APP_PID=$(sed -n 's/^pid=\([0-9]*\).*/\1/p' "$d/launch.txt")
  WID=$(sed -n 's/.*wid=\(0x[0-9a-f]*\).*/\1/p' "$d/launch.txt")
  [ -n "$WID" ] || { echo "  $1: no window ($(cat "$d/launch.txt"))"; return 1; }
  local i
  for i in $(seq 3000); do
    if [ "$1" = program ]; then grep -q '"Projeto carregado"' "$OLOG" 2>/dev/null && break
    else grep -q '^TITLE [0-9]* ready:' "$d/app.stdout" 2>/dev/null && break; fi
    sleep 0.01
  done
  echo "ready_seen_us=$("$build/launch_window" --now)" >>"$d/launch.txt"
  [ "$i" -lt 3000 ] || { echo "  $1: not ready within 30 s ($d)"; return 1; }
  [ "$1" = bare ] && { sleep 1; return 0; }
  # A fresh home opens the guided tour once the work screen shows, and the tour holds the
  # keys until Escape ends it: Escape once the screen is painted, again until the page saw it.
  for _ in $(seq 3000); do grep -q '^orvane-trace page-work-screen ' "$d/app.stderr" && break; sleep 0.01; done
  local try
  for try in 1 2 3; do
    sleep 1
    "$build/key_to_sound" -w "$WID" -n 1 -L 300 -j 0 -k Escape -o "$d/escape" >/dev/null 2>&1
    sleep 0.5
    grep -q '"code":"Escape"' "$d/app.stderr" && return 0
  done
  echo "  $1: the page did not see Escape ($d)"
}

# The web process of the launch: in its sandbox it is no child of the program, so it is
# found by the private HOME in its environment.
web_pid() {
  local p
  for p in $(pgrep -x WebKitWebProces); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "HOME=$HOME" && { echo "$p"; return; }
  done
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null; }

# $1 = the launch's folder, $2 = presses, $3 = interval (ms)
presses() {
  local d=$1 settle=3000
  pactl list sink-inputs >"$d/sink-inputs-before.txt" 2>&1
  # One look at the streams while the presses sound: after the second press.
  ( sleep $(((settle + 400 + $3) / 1000 + 1)); pactl list sink-inputs >"$d/sink-inputs-during.txt" 2>&1 ) &
  local look=$!
  "$build/key_to_sound" -w "$WID" -n "$2" -i "$3" -L "$settle" -o "$d/presses" >"$d/presses.txt" 2>"$d/key_to_sound.stderr"
  wait "$look" 2>/dev/null
  pactl list sink-inputs >"$d/sink-inputs-after.txt" 2>&1
}

# $1 = the launch's folder: what the launch wrote, once it has ended.
keep_logs() {
  local d=$1
  tail -n +$(($(cat "$d/.pulse-lines") + 1)) "$PULSE_LOG" >"$d/pulse.log"
  [ -f "$OLOG" ] && cp "$OLOG" "$d/app.log"
  rm -f "$d/.pulse-lines"
}

compare() {
  local l p d
  for l in $(seq "$LAUNCHES"); do
    for p in program bare; do
      d="$R/compare/$p-$l"
      if launch "$p" "$d" "$HOME/Shows/Tone25.ovp"; then presses "$d" "$N" "$INTERVAL"; fi
      stop_app; keep_logs "$d"; sleep 1
      echo "  $p launch $l: $(grep -E '^latency' "$d/presses.txt" 2>/dev/null | tr -s ' ')"
    done
  done
}

soak() {
  local p d sampler
  for p in ${SOAK//,/ }; do
    d="$R/soak/$p"
    if launch "$p" "$d" "$HOME/Shows/Fx20.ovp"; then
      # Memory every 2 s: wall-clock us, the program's and its web process's resident kB.
      ( while kill -0 "$APP_PID" 2>/dev/null; do
          w=$(web_pid); echo "$(($(date +%s%N) / 1000)) $(rss_kb "$APP_PID") $(rss_kb "${w:-0}")" >>"$d/memory.txt"; sleep 2
        done ) &
      sampler=$!
      presses "$d" "$SOAK_N" "$SOAK_INTERVAL"
      w=$(web_pid); echo "$(($(date +%s%N) / 1000)) $(rss_kb "$APP_PID") $(rss_kb "${w:-0}")" >>"$d/memory.txt"
      kill -0 "$APP_PID" 2>/dev/null && echo alive >"$d/alive.txt"
      kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null
    fi
    stop_app; keep_logs "$d"; sleep 1
    echo "  soak $p: $(grep -E '^latency' "$d/presses.txt" 2>/dev/null | tr -s ' ')"
  done
}

case $mode in
  compare) compare ;;
  soak) soak ;;
  bench) compare; soak ;;
esac
echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)" >>"$R/README.txt"
python3 "$here/report.py" "$R" | tee "$R/report.txt"
echo "results in $R"
