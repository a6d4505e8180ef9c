#!/usr/bin/env bash
# The program's start before its own code runs: the time from execve to the first line of main (the
# dynamic loader mapping and relocating the libraries linked into the program, and the static
# initialisers) of `boothdesk --version`, alternating with a C program that links SDL only
# (bench/sdl_frame_peer.c --main), each with its peak resident memory and the shared libraries the
# loader maps for it. Prints medians with min and max and the load average. TASKSET=CPUS runs both
# on those cores only.
#
#   bench/start_to_main.sh [runs]    (default: 21 runs of each)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-21}
BIN=${BOOTHDESK_BIN:-build/boothdesk}
[ -x "$BIN" ] || { echo "start_to_main: $BIN missing (run scripts/build)" >&2; exit 2; }
mkdir -p build/bench
TIMER=build/bench/exec_to_main
if [ ! -x "$TIMER" ] || [ bench/exec_to_main.c -nt "$TIMER" ]; then
  gcc -O2 -Wall -Werror bench/exec_to_main.c -o "$TIMER"
fi
PEER=build/bench/sdl_frame_peer
if [ ! -x "$PEER" ] || [ bench/sdl_frame_peer.c -nt "$PEER" ]; then
  # shellcheck disable=SC2046
  gcc -O2 -Wall -Werror bench/sdl_frame_peer.c -o "$PEER" $(pkg-config --cflags --libs sdl2)
fi
PIN=()
[ -z "${TASKSET:-}" ] || PIN=(taskset -c "$TASKSET")

ours_ms=() ours_kib=() peer_ms=() peer_kib=()
"${PIN[@]}" "$TIMER" "$BIN" --version >/dev/null
"${PIN[@]}" "$TIMER" "$PEER" --main >/dev/null
for _ in $(seq "$RUNS"); do
  read -r ms kib < <("${PIN[@]}" "$TIMER" "$BIN" --version) || { echo "start_to_main: $BIN failed" >&2; exit 2; }
  ours_ms+=("$ms") ours_kib+=("$kib")
  read -r ms kib < <("${PIN[@]}" "$TIMER" "$PEER" --main) || { echo "start_to_main: $PEER failed" >&2; exit 2; }
  peer_ms+=("$ms") peer_kib+=("$kib")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
spread() { printf '%s (min %s, max %s)' "$(median "$@")" "$(printf '%s\n' "$@" | sort -g | head -n1)" "$(printf '%s\n' "$@" | sort -g | tail -n1)"; }
libraries() { LD_TRACE_LOADED_OBJECTS=1 "$1" | grep -c '=> /'; }
echo "runs: $RUNS alternating; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "boothdesk --version: exec to main $(spread "${ours_ms[@]}") ms, peak resident $(spread "${ours_kib[@]}") KiB, $(libraries "$BIN") shared libraries loaded before main"
echo "SDL alone:           exec to main $(spread "${peer_ms[@]}") ms, peak resident $(spread "${peer_kib[@]}") KiB, $(libraries "$PEER") shared libraries loaded before main"
