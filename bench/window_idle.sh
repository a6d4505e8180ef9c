#!/usr/bin/env bash
# The idle window: starts boothdesk on a private Xvfb with a fresh data folder, leaves it alone and
# reads its CPU time from /proc/<pid>/stat over 20 s once the window is up; then starts a second
# instance and times how long the first takes to take the activation request (it must within half
# a second). Runs the preview window (events page and the booth's welcome screen) and the plain
# start (sign-in screen, no back end).
#
#   bench/window_idle.sh [seconds]      (default 20)
#
# Uses build/boothdesk (scripts/build makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_IDLE=${1:-20}
BIN=${BOOTHDESK_BIN:-$(pwd)/build/boothdesk}
[ -x "$BIN" ] || { echo "window_idle: $BIN missing (run scripts/build)" >&2; exit 2; }
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "window_idle: $tool missing" >&2; exit 2; }; done

WORK=$(mktemp -d)
XPID="" BPID=""
cleanup() {
  [ -n "$BPID" ] && kill "$BPID" 2>/dev/null && wait "$BPID" 2>/dev/null
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
for n in $(seq 400 499); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISPLAY_NUM=$n; break; }
done
Xvfb :$DISPLAY_NUM -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=:$DISPLAY_NUM
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
TICKS=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime of every thread
now_ms() { date +%s%3N; }

measure() {
  local label=$1 screen=$2
  shift 2
  local d=$WORK/$label
  mkdir -p "$d/home" "$d/local" "$d/profile" "$d/runtime"
  chmod 700 "$d/runtime"
  export HOME=$d/home LOCALAPPDATA=$d/local USERPROFILE=$d/profile XDG_RUNTIME_DIR=$d/runtime
  export XDG_DATA_HOME=$d/home/.local/share XDG_CONFIG_HOME=$d/home/.config SDL_AUDIODRIVER=dummy
  export DIVUVARUVE_DISABLE_AUTO_UPDATE=1 DIVUVARUVE_PREVIEW_SCREEN=$screen
  # A back end nobody answers at: a plain start stays on the sign-in screen without a network.
  export DIVUVARUVE_API_ORIGIN=http://127.0.0.1:9
  "$BIN" "$@" >"$d/out.log" 2>&1 &
  BPID=$!
  timeout 60 xdotool search --sync --onlyvisible --name '^pellandro$' >/dev/null
  sleep 2  # start-up work done: fonts, first frames, the account restore
  local before after
  before=$(cpu_ticks "$BPID")
  sleep "$SECONDS_IDLE"
  after=$(cpu_ticks "$BPID")
  local percent
  percent=$(awk -v t=$((after - before)) -v hz="$TICKS" -v s="$SECONDS_IDLE" 'BEGIN {printf "%.2f", 100 * t / hz / s}')

  # A second start: how soon the running window takes its request once the second one has left it.
  local request="$LOCALAPPDATA/Brivantis Rozod Ozozar/activation-request" start ran taken=""
  start=$(now_ms)
  "$BIN" >/dev/null 2>&1
  ran=$(($(now_ms) - start))
  start=$(now_ms)
  while [ -z "$taken" ] && [ $(($(now_ms) - start)) -lt 5000 ]; do
    [ -e "$request" ] || taken=$(($(now_ms) - start))
  done
  kill "$BPID" && wait "$BPID" 2>/dev/null || true
  BPID=""
  printf '%-16s idle CPU %s%% of a core over %s s (goal under 0.5%%); a second start (ran %s ms) was taken %s ms after it ended (goal within 500)\n' \
    "$label" "$percent" "$SECONDS_IDLE" "$ran" "${taken:-more than 5000}"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure preview-events events --preview
measure preview-welcome booth --preview
measure sign-in "" 
