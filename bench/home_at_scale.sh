#!/usr/bin/env bash
# The whole booth's welcome screen at 0, 10,000 and 30,000 Results in the active Event, side by side
# in one run: the booth signed in to the stand-in back end (scripts/run) on a private Xvfb, one data
# and Results folder per size (its Results made by build/bench/home_refresh_pair --seed), in
# alternating rounds. Each run presses "Launch booth" and times it until the welcome screen is
# drawn (its picture read back every few milliseconds), then takes the booth's processor time over
# HOLD (7) seconds on the welcome screen. Prints the medians and, per size, the goals against the
# same screen at 0 Results: drawn within 1.2× (+100 ms), processor time within 1.3× (+100 ms).
# Exits 1 when a goal is missed, 2 when a run fails.
#
#   bench/home_at_scale.sh [ROUNDS]        (default 3; BUILD_DIR=build, SIZES="0 10000 30000")
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
HOLD=${HOLD:-7}
SIZES=${SIZES:-0 10000 30000}
BUILD_DIR=${BUILD_DIR:-build}
for tool in Xvfb xdotool import; do command -v "$tool" >/dev/null || { echo "home_at_scale: $tool missing" >&2; exit 2; }; done
cmake --build "$BUILD_DIR" -j "${JOBS:-4}" --target boothdesk boothdesk-standin ptzbridge eosbridge zbridge \
  home_refresh_pair >/dev/null

work=$(mktemp -d /tmp/home-at-scale-XXXXXX)
xpid="" group=""
cleanup() {
  [ -n "$group" ] && kill -- "-$group" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for n in $(seq 300 399); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=$n; break; }
done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
export DISPLAY=:$display SDL_AUDIODRIVER=dummy
sleep 1

# The colour of one pixel of the screen, as "r,g,b".
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*srgb(\([0-9,]*\)).*/\1/p'; }
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$1/stat"; }

start_booth() {  # run-dir
  mkdir -p "$1/h" "$1/xdg"
  chmod 700 "$1/xdg"
  env HOME="$1/h" XDG_RUNTIME_DIR="$1/xdg" BOOTHDESK_RUN_DIR="$1/run" setsid scripts/run >"$1/run.log" 2>&1 &
  group=$!
  booth=""
  for _ in $(seq 1800); do
    booth=$(pgrep -g "$group" -x boothdesk || true)
    [ -n "$booth" ] && xdotool search --name pellandro >/dev/null 2>&1 && break
    sleep 0.1
  done
  if [ -z "$booth" ]; then
    echo "home_at_scale: the booth did not start:" >&2
    tail -n 5 "$1/run.log" >&2
    exit 2
  fi
  sleep 4  # the operator's page drawn and idle
}
stop_booth() {
  kill -- "-$group" 2>/dev/null || true
  for _ in $(seq 100); do pgrep -g "$group" >/dev/null || break; sleep 0.1; done
  group=""
}

# One signed-in run folder per size, with its Results.
for n in $SIZES; do
  d=$work/size-$n
  start_booth "$d"
  stop_booth
  env LOCALAPPDATA="$d/run/local" USERPROFILE="$d/run/home" "$BUILD_DIR/bench/home_refresh_pair" --seed standin-user \
    standin-event "$n"
done
sleep 3  # the Event folders as they stand between two guests

declare -A drawn cpu
echo "the welcome screen at N Results: Launch booth to drawn, and the booth's processor time over ${HOLD} s on it"
printf '%-6s %-8s %10s %12s\n' round results drawn-ms cpu-ms
sizes=($SIZES)
for round in $(seq 1 "$ROUNDS"); do
  for k in "${!sizes[@]}"; do
    n=${sizes[$(((k + round) % ${#sizes[@]}))]}
    start_booth "$work/size-$n"
    # The welcome screen covers the operator's page: its top, dark where the page is light.
    before=$(pixel 1000 140)
    xdotool mousemove 311 124
    sleep 0.3
    t0=$(date +%s%N)
    xdotool click 1
    while :; do
      now=$(pixel 1000 140)
      [ -n "$now" ] && [ "$now" != "$before" ] && break
      [ $(($(date +%s%N) - t0)) -lt 20000000000 ] || { echo "home_at_scale: no welcome screen" >&2; exit 2; }
    done
    ms=$((($(date +%s%N) - t0) / 1000000))
    c0=$(cpu_ms "$booth")
    sleep "$HOLD"
    c=$(($(cpu_ms "$booth") - c0))
    [ "$round" = 1 ] && import -window root "$work/../home-at-scale-$n.png" 2>/dev/null || true
    stop_booth
    drawn[$n]+="$ms " cpu[$n]+="$c "
    printf '%-6s %-8s %10s %12s\n' "$round" "$n" "$ms" "$c"
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base_drawn=$(echo "${drawn[${sizes[0]}]}" | median)
base_cpu=$(echo "${cpu[${sizes[0]}]}" | median)
missed=0
printf '%-8s %10s %12s %8s\n' results drawn-ms cpu-ms goals
for n in $SIZES; do
  d=$(echo "${drawn[$n]}" | median)
  c=$(echo "${cpu[$n]}" | median)
  ok=$(awk -v d="$d" -v c="$c" -v bd="$base_drawn" -v bc="$base_cpu" \
    'BEGIN { print (d <= 1.2 * bd + 100 && c <= 1.3 * bc + 100) ? "yes" : "NO" }')
  [ "$ok" = yes ] || missed=1
  printf '%-8s %10s %12s %8s\n' "$n" "$d" "$c" "$ok"
done
echo "goals: drawn within 1.2 × (+100 ms) and processor time within 1.3 × (+100 ms) of the same at ${sizes[0]} Results"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$missed"
