#!/usr/bin/env bash
# Start-up side by side: boothdesk, xmessage and a C program that links SDL only and paints one frame
# (bench/sdl_frame_peer.c), each started the same way on a private Xvfb with a fresh data folder, in
# alternating runs; prints the median time from the start of the process to its window being mapped
# and to its first painted pixel, the shared libraries mapped and the resident memory at that first
# frame, and boothdesk's ratios to xmessage and to the SDL program.
# Exits 1 when boothdesk's median first frame is later than GOAL_MS (250 by default; the goal holds
# on a quiet machine: the load average is printed beside it), 2 when a run fails.
#
#   bench/window_start.sh [runs] [boothdesk arguments...]    (default: 7 runs, the --preview window)
#
# Uses build/boothdesk (scripts/build makes it); the timer helper is built here into build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-7}
GOAL_MS=${GOAL_MS:-250}
shift || true
ARGS=("$@")
[ ${#ARGS[@]} -gt 0 ] || ARGS=(--preview)
BIN=${BOOTHDESK_BIN:-build/boothdesk}
[ -x "$BIN" ] || { echo "window_start: $BIN missing (run scripts/build)" >&2; exit 2; }
for tool in Xvfb xmessage g++; do command -v "$tool" >/dev/null || { echo "window_start: $tool missing" >&2; exit 2; }; done
mkdir -p build/bench
TIMER=build/bench/window_timer
if [ ! -x "$TIMER" ] || [ bench/window_timer.cpp -nt "$TIMER" ]; then
  g++ -std=c++20 -O2 -Wall -Werror bench/window_timer.cpp -o "$TIMER" -lX11
fi
PEER=build/bench/sdl_frame_peer
if [ ! -x "$PEER" ] || [ bench/sdl_frame_peer.c -nt "$PEER" ]; then
  # shellcheck disable=SC2046
  gcc -O2 -Wall -Werror bench/sdl_frame_peer.c -o "$PEER" $(pkg-config --cflags --libs sdl2)
fi

WORK=$(mktemp -d)
XPID=""
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
for n in $(seq 300 399); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { DISPLAY_NUM=$n; break; }
done
Xvfb :$DISPLAY_NUM -screen 0 1920x1080x24 -br -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=:$DISPLAY_NUM
for _ in $(seq 100); do xmessage -timeout 1 -geometry 1x1+0+0 ' ' >/dev/null 2>&1 && break; sleep 0.05; done

# A fresh home, data and runtime folder per run, as a new user would start it.
fresh_env() {
  local d=$WORK/run-$1
  rm -rf "$d"
  mkdir -p "$d/home" "$d/local" "$d/profile" "$d/runtime"
  chmod 700 "$d/runtime"
  ENVV=(HOME="$d/home" LOCALAPPDATA="$d/local" USERPROFILE="$d/profile" XDG_RUNTIME_DIR="$d/runtime"
    XDG_DATA_HOME="$d/home/.local/share" XDG_CONFIG_HOME="$d/home/.config" SDL_AUDIODRIVER=dummy
    DIVUVARUVE_DISABLE_AUTO_UPDATE=1
    # A desktop session has its bus; without an address the D-Bus library the window's toolkit opens
    # would fork a launcher at every start, which no booth machine pays.
    DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:})
}

booth_map=() booth_paint=() booth_libs=() booth_rss=() xm_map=() xm_paint=()
peer_map=() peer_paint=() peer_libs=() peer_rss=()
for i in $(seq "$RUNS"); do
  fresh_env "b$i"
  read -r m p l r < <(env "${ENVV[@]}" "$TIMER" 30000 "$BIN" "${ARGS[@]}") || { echo "window_start: $BIN showed no window" >&2; exit 2; }
  booth_map+=("$m") booth_paint+=("$p") booth_libs+=("$l") booth_rss+=("$r")
  fresh_env "x$i"
  read -r m p l r < <(env "${ENVV[@]}" "$TIMER" 30000 xmessage -center "pellandro") || { echo "window_start: xmessage showed no window" >&2; exit 2; }
  xm_map+=("$m") xm_paint+=("$p")
  fresh_env "s$i"
  read -r m p l r < <(env "${ENVV[@]}" "$TIMER" 30000 "$PEER") || { echo "window_start: $PEER showed no window" >&2; exit 2; }
  peer_map+=("$m") peer_paint+=("$p") peer_libs+=("$l") peer_rss+=("$r")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
bm=$(median "${booth_map[@]}") bp=$(median "${booth_paint[@]}")
xm=$(median "${xm_map[@]}") xp=$(median "${xm_paint[@]}")
sm=$(median "${peer_map[@]}") sp=$(median "${peer_paint[@]}")
echo "runs: $RUNS alternating; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "boothdesk ${ARGS[*]}: mapped ${bm} ms, first frame ${bp} ms   (each run: ${booth_map[*]} / ${booth_paint[*]})"
echo "xmessage:             mapped ${xm} ms, first paint ${xp} ms   (each run: ${xm_map[*]} / ${xm_paint[*]})"
echo "SDL alone:            mapped ${sm} ms, first frame ${sp} ms   (each run: ${peer_map[*]} / ${peer_paint[*]})"
# "median (min A, max B)"
spread() { printf '%s (min %s, max %s)' "$(median "$@")" "$(printf '%s\n' "$@" | sort -g | head -n1)" "$(printf '%s\n' "$@" | sort -g | tail -n1)"; }
echo "first frame: boothdesk $(spread "${booth_paint[@]}") ms, SDL alone $(spread "${peer_paint[@]}") ms"
echo "at the first frame: boothdesk $(spread "${booth_libs[@]}") shared libraries, $(spread "${booth_rss[@]}") KiB resident;" \
  "SDL alone $(spread "${peer_libs[@]}") shared libraries, $(spread "${peer_rss[@]}") KiB resident"
awk -v bm="$bm" -v bp="$bp" -v xm="$xm" -v xp="$xp" -v sm="$sm" -v sp="$sp" -v goal="$GOAL_MS" 'BEGIN {
  printf "ratio boothdesk / xmessage: mapped %.2f, painted %.2f\n", bm / xm, bp / xp
  printf "ratio boothdesk / SDL alone: mapped %.2f, painted %.2f\n", bm / sm, bp / sp
  printf "goal: first frame <= %d ms: %s (%.0f ms)\n", goal, (bp <= goal) ? "met" : "MISSED", bp
  exit (bp <= goal) ? 0 : 1
}'
