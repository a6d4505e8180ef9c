#!/usr/bin/env bash
# The local share as a busy event meets it, on loopback:
#  1. Eight phones open the gallery at once: 6 connections each (what a browser opens to one host),
#     48 in all, three times the share's 16 slots, each asking for the page or one of its pictures.
#     Every request must be answered with all its bytes (goal: 48 of 48, every round).
#  2. The first request after the share's start at 30,000 Results (SCALE), at once and 1 s later
#     (GUEST_DELAY), each on a fresh start (printed; goal at once: ≤ 100 ms).
# Exits 1 when a goal is missed, 2 when the share cannot start.
#
#   bench/share_phones.sh             # BUILD_DIR=build, ROUNDS=5, SCALE=30000
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${ROUNDS:-5}
SCALE=${SCALE:-30000}
command -v curl >/dev/null || { echo "share_phones: curl missing" >&2; exit 2; }
command -v python3 >/dev/null || { echo "share_phones: python3 missing" >&2; exit 2; }
cmake --build "$BUILD_DIR" --target share_serve >/dev/null

SHARE_WORK_PREFIX=share-phones
# shellcheck source=bench/share_common.sh
. bench/share_common.sh

# An Event folder of N Results: a PNG print of photo size (its header read for the page), two
# originals.
make_event() {  # folder count print-bytes
  python3 - "$1" "$2" "$3" <<'EOF'
import os, struct, sys, uuid, zlib
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1800, 1200, 8, 2, 0, 0, 0))
png += chunk(b'tEXt', b'c\0' + b'x' * max(0, size - len(png) - 12 - 12)) + chunk(b'IEND', b'')
os.makedirs(os.path.join(folder, 'Animated'), exist_ok=True)
for i in range(count):
    d = os.path.join(folder, str(uuid.uuid4()))
    os.mkdir(d)
    with open(os.path.join(d, 'result.png'), 'wb') as f: f.write(png)
    for n in (1, 2): open(os.path.join(d, 'original-%d.jpg' % n), 'wb').close()
EOF
}
missed=0

# ---- 1. eight phones at once ----
make_event "$work/gallery" 60 400000
start_share "$work/gallery" page
curl -sf "$page" -o "$work/page.html"
mapfile -t pictures < <(grep -o 'src="[^"]*\.png"' "$work/page.html" | sed 's/^src="//; s/"$//' | head -n 40)
expected_png=$(stat -c %s "$(find "$work/gallery" -name result.png | head -n 1)")
echo "eight phones open the gallery at once: 48 connections (6 a phone), each the page or a picture"
printf '%-6s %10s %10s %10s\n' round answered of wall
for round in $(seq 1 "$ROUNDS"); do
  args=()
  for phone in $(seq 0 7); do
    args+=("$page" -o /dev/null)
    for k in 1 2 3 4 5; do args+=("http://${page#http://}${pictures[$(((phone * 5 + k) % ${#pictures[@]}))]#/*/}" -o /dev/null); done
  done
  start=$(date +%s%N)
  # One line a transfer: its status and the bytes it got. A connection closed without an answer
  # gives 000 and 0.
  curl -s --parallel --parallel-immediate --parallel-max 48 -w '%{http_code} %{size_download} %{url}\n' \
    "${args[@]}" >"$work/round.txt" 2>/dev/null || true
  wall=$((($(date +%s%N) - start) / 1000000))
  page_bytes=$(stat -c %s "$work/page.html")
  answered=$(awk -v png="$expected_png" -v pg="$page_bytes" \
    '$1 == 200 && (($3 ~ /\.png$/ && $2 == png) || ($3 !~ /\.png$/ && $2 == pg)) { n++ } END { print n + 0 }' \
    "$work/round.txt")
  total=$(wc -l <"$work/round.txt")
  printf '%-6s %10s %10s %8sms\n' "$round" "$answered" "$total" "$wall"
  [ "$answered" -eq 48 ] && [ "$total" -eq 48 ] || missed=1
done
echo "goal: 48 of 48 answered with all their bytes, every round"
kill "$started_pid" 2>/dev/null || true

# ---- 2. the first request after the start at SCALE Results ----
make_event "$work/scale" "$SCALE" 2000
echo
echo "the first request after the share's start at $SCALE Results (fresh start each; ms)"
printf '%-6s %10s %10s\n' round at-once "${GUEST_DELAY:-1}s-later"
at_once=()
for round in $(seq 1 "$ROUNDS"); do
  start_share "$work/scale" url
  first=$(curl -sf "$url" -o /dev/null -w '%{time_total}' | awk '{ printf "%.1f", $1 * 1000 }')
  kill "$started_pid" 2>/dev/null || true
  start_share "$work/scale" url
  sleep "${GUEST_DELAY:-1}"
  later=$(curl -sf "$url" -o /dev/null -w '%{time_total}' | awk '{ printf "%.1f", $1 * 1000 }')
  kill "$started_pid" 2>/dev/null || true
  at_once+=("$first")
  printf '%-6s %10s %10s\n' "$round" "$first" "$later"
done
median=$(printf '%s\n' "${at_once[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
goal=$(awk -v m="$median" 'BEGIN { print (m <= 100) ? "yes" : "NO" }')
echo "goal: the first request at once ≤ 100 ms (median $median ms): $goal"
[ "$goal" = yes ] || missed=1
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$missed"
