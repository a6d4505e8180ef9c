#!/usr/bin/env bash
# The local share and nginx side by side on loopback: both serve the same Results (a large
# result.png, a smaller original JPEG, and the gallery page, which nginx serves as a static copy),
# measured with wrk in alternating runs. Prints requests per second, median latency and the ratios.
#
# nginx runs twice. "nginx" handles connections as the share must: one request a connection, then
# "Connection: close" (keepalive_timeout 0); the goals are ratios against it. "nginx-ka" is nginx as
# configured out of the box, keeping connections alive, which the share never does; its ratio is
# printed beside for what a client saves by reusing a connection.
#
# Beside the rates it prints each server's processor time a request (all its threads, or all of
# nginx's workers), the part of a request that is the server's own. A large file is sent by the
# kernel in both (sendfile): nine tenths of either server's time is the kernel's, the rate is bound
# by wrk reading 2.7 MB a request (it grows with wrk's threads for both alike), and rounds spread
# about ±10 % either side of parity; its goal is parity within that spread (ratio ≥ 0.9).
#
#   bench/share_vs_nginx.sh            # BUILD_DIR=build, 3 rounds of 5 s per server and file
#   ROUNDS=5 SECONDS_PER_RUN=10 CONNECTIONS=8 bench/share_vs_nginx.sh
#
# Then the page at scale: the share with SCALE (300, 3,000 and 30,000) Results against the share with
# 24, paired the same way, and the first request after each share's start (when it reads every
# Result: what a guest waits for after a restart), at once and GUEST_DELAY (1) seconds after the
# start, the earliest a guest's phone asks. Exits 1 when a goal is missed.
#
# It installs nginx-light and wrk for itself (these are the benchmark's tools, not the program's).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
ROUNDS=${ROUNDS:-3}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-5}
CONNECTIONS=${CONNECTIONS:-8}
RESULTS=${RESULTS:-24}

# ---- set-up: the benchmark's own tools ----
need=()
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v wrk >/dev/null || need+=(wrk)
command -v curl >/dev/null || need+=(curl)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y --no-install-recommends "${need[@]}" ||
    { $SUDO apt-get update && $SUDO apt-get install -y --no-install-recommends "${need[@]}"; }
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --target share_serve

# shellcheck source=bench/share_common.sh
. bench/share_common.sh

# ---- the Results: one Event with RESULTS Results and two clips ----
event="$work/event"
mkdir -p "$event/Animated"
ids=()
for i in $(seq 1 "$RESULTS"); do
  id=$(cat /proc/sys/kernel/random/uuid)
  ids+=("$id")
  mkdir -p "$event/$id"
  head -c 2700000 /dev/urandom >"$event/$id/result.png"
  head -c 232000 /dev/urandom >"$event/$id/original-1.jpg"
  head -c 232000 /dev/urandom >"$event/$id/original-2.jpg"
done
head -c 900000 /dev/urandom >"$event/Animated/clip-1.mp4"
head -c 900000 /dev/urandom >"$event/Animated/clip-2.gif"
chmod -R a+rX "$work"

# ---- the share ----
coproc SHARE { exec "$BUILD_DIR/bench/share_serve" "$event"; }
pids+=("$SHARE_PID")
read -r link <&"${SHARE[0]}"
share_base=${link#http://*/}
token=${share_base%/}
share_port=${link#http://*:}
share_port=${share_port%%/*}
share="http://127.0.0.1:$share_port"

# ---- nginx: the same files (hard links), and the page as the share serves it ----
root="$work/nginx-root"
mkdir -p "$root/$token"
id=${ids[0]}
ln "$event/$id/result.png" "$root/$token/$id.png"
ln "$event/$id/original-1.jpg" "$root/$token/$id-original-1.jpg"
curl -sf "$share/$token/" -o "$root/$token/index.html"
chmod -R a+rX "$root"
# A port nothing on loopback answers at (nginx's start below checks that it came up there).
free_port() {
  local p
  for _ in $(seq 1 100); do
    p=$((20000 + RANDOM % 30000))
    (echo >"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}
workers=$(nproc)
[ "$workers" -gt 4 ] && workers=4  # as many as the share's loops
start_nginx() {  # name keepalive_timeout variable-for-its-address
  local dir="$work/nginx-$1" port
  port=$(free_port)
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<EOF
worker_processes $workers;
daemon off;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout $2;
  types { image/png png; image/jpeg jpg; text/html html; }
  client_body_temp_path $dir/body; proxy_temp_path $dir/proxy; fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi; scgi_temp_path $dir/scgi;
  server { listen 127.0.0.1:$port; root $root; index index.html; }
}
EOF
  "$NGINX" -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" &
  pids+=($!)
  printf -v "$3_pid" '%s' "$!"
  for _ in $(seq 1 50); do
    if curl -sf "http://127.0.0.1:$port/$token/" -o /dev/null; then
      printf -v "$3" 'http://127.0.0.1:%s' "$port"
      return
    fi
    sleep 0.1
  done
  echo "share_vs_nginx: nginx did not start; see $dir/error.log" >&2
  cat "$dir/error.log" >&2
  return 1
}
start_nginx keepalive 65 nginx_ka
start_nginx close 0 nginx_close

declare -A paths=([large]="/$token/$id.png" [small]="/$token/$id-original-1.jpg" [page]="/$token/")
for what in large small page; do
  for server in "$share" "$nginx_ka" "$nginx_close"; do
    a=$(curl -sf "$server${paths[$what]}" | sha256sum)
    b=$(curl -sf "$share${paths[$what]}" | sha256sum)
    [ "$a" = "$b" ] || { echo "share_vs_nginx: $server${paths[$what]} differs from the share's" >&2; exit 1; }
  done
done

# Nanoseconds the processes ran so far, every thread of each and of its children (nginx's workers).
run_ns() {
  local p t total=0 ns
  for p in "$@"; do
    for t in /proc/"$p"/task/*/schedstat $(pgrep -P "$p" | sed 's|.*|/proc/&/schedstat|'); do
      read -r ns _ <"$t" 2>/dev/null && total=$((total + ns))
    done
  done
  echo "$total"
}
# One wrk run against a URL served by the process given: prints "requests_per_second
# median_latency_ms errors processor_ms_a_request".
run_wrk() {
  local before after
  before=$(run_ns "$2")
  wrk -t 2 -c "$CONNECTIONS" -d "${SECONDS_PER_RUN}s" --latency "$1" >"$work/wrk.out"
  after=$(run_ns "$2")
  awk -v ns=$((after - before)) '
    function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v }
    /Requests\/sec/ { rps = $2 }
    / requests in / { n = $1 }
    /^ +50%/ { lat = ms($2) }
    /Socket errors/ { err = $0 }
    /Non-2xx/ { err = err " " $0 }
    END { printf "%s %s %s %.4f\n", rps, lat, (err == "" ? "-" : "errors"), (n > 0 ? ns / 1e6 / n : 0) }' "$work/wrk.out"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "median min max" of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }
missed=0
# meets VALUE OP GOAL: yes or no (called in $(…), so the caller notes a miss).
meets() {
  if awk -v v="$1" -v g="$3" -v op="$2" 'BEGIN { exit !((op == ">=") ? v >= g : v <= g) }'; then echo yes; else echo no; fi
}

echo "loopback, $CONNECTIONS connections, $ROUNDS alternating rounds of ${SECONDS_PER_RUN}s; $RESULTS Results;" \
  "nginx with $workers workers"
printf '%-6s %10s %10s %10s %8s %14s %9s %10s %10s %10s %10s %6s\n' what share/s nginx/s nginx-ka/s ratio min-max \
  ratio-ka share-p50 nginx-p50 share-cpu nginx-cpu goal
for what in large small page; do
  : >"$work/share.$what" >"$work/ka.$what" >"$work/close.$what" >"$work/ratio.$what"
  for round in $(seq 1 "$ROUNDS"); do
    # Alternate which server goes first, so a drift in the machine's load falls on both.
    if [ $((round % 2)) -eq 1 ]; then order="share ka close"; else order="close ka share"; fi
    for who in $order; do
      case $who in
        share) url="$share${paths[$what]}" pid=$SHARE_PID ;;
        ka) url="$nginx_ka${paths[$what]}" pid=$nginx_ka_pid ;;
        close) url="$nginx_close${paths[$what]}" pid=$nginx_close_pid ;;
      esac
      run_wrk "$url" "$pid" >>"$work/$who.$what"
    done
    awk -v a="$(tail -n1 "$work/share.$what" | cut -d' ' -f1)" -v b="$(tail -n1 "$work/close.$what" | cut -d' ' -f1)" \
      'BEGIN { print a / b }' >>"$work/ratio.$what"
  done
  s=$(cut -d' ' -f1 "$work/share.$what" | median)
  k=$(cut -d' ' -f1 "$work/ka.$what" | median)
  c=$(cut -d' ' -f1 "$work/close.$what" | median)
  sl=$(cut -d' ' -f2 "$work/share.$what" | median)
  cl=$(cut -d' ' -f2 "$work/close.$what" | median)
  sc=$(cut -d' ' -f4 "$work/share.$what" | median)
  cc=$(cut -d' ' -f4 "$work/close.$what" | median)
  read -r r rmin rmax < <(spread <"$work/ratio.$what")
  case $what in large) goal=0.9 ;; small | page) goal=0.5 ;; esac
  errs=$(cut -d' ' -f3 "$work"/*."$what" | grep -c errors || true)
  met=$(meets "$r" '>=' "$goal")
  [ "$met" = yes ] || missed=1
  printf '%-6s %10.0f %10.0f %10.0f %8.3f %6.3f-%-7.3f %9.3f %8.3fms %8.3fms %8.3fms %8.3fms %6s%s\n' "$what" "$s" \
    "$c" "$k" "$r" "$rmin" "$rmax" "$(awk -v a="$s" -v b="$k" 'BEGIN { print a / b }')" "$sl" "$cl" "$sc" "$cc" "$met" \
    "$([ "$errs" -gt 0 ] && echo "  ($errs runs with socket errors or non-2xx)")"
done
echo "ratio: share ÷ nginx with one request a connection, median of the rounds' ratios (min-max);"
echo "ratio-ka: share ÷ nginx keeping connections alive; -cpu: the server's processor time a request (median)."
echo "goals: large ≥ 0.9 (parity: the kernel sends it for both, wrk's reading bounds the rate), small ≥ 0.5, page ≥ 0.5"

# ---- the page at scale: the same share at SCALE Results against it at 24, paired ----
# The Results here hold empty files: a page lists names, it reads no file.
make_event() {  # folder count
  mkdir -p "$1/Animated"
  local ids=() i u
  for i in $(seq 1 "$2"); do
    read -r u </proc/sys/kernel/random/uuid
    ids+=("$1/$u")
  done
  printf '%s\n' "${ids[@]}" | xargs mkdir
  for f in result.png original-1.jpg original-2.jpg; do printf "%s/$f\n" "${ids[@]}"; done | xargs touch
  touch "$1/Animated/clip-1.mp4" "$1/Animated/clip-2.gif"
}
make_event "$work/scale-24" 24
start_share "$work/scale-24" page_24
share_24_pid=$started_pid
echo
echo "page at scale: the share at N Results against it at 24 Results, $ROUNDS alternating rounds;" \
  "ratio = time a request at N ÷ time a request at 24 (from requests a second)"
printf '%-8s %10s %10s %8s %14s %10s %10s %6s\n' results at-N/s at-24/s ratio min-max p50-N p50-24 goal
first_rows=()
for n in ${SCALE:-300 3000 30000}; do
  make_event "$work/scale-$n" "$n"
  start_share "$work/scale-$n" page_n
  scaled_pid=$started_pid
  # The first request after the share's start reads every Result (what a guest waits for after a
  # restart): timed and reported; the rounds then time the kept listing.
  first_ms=$(curl -sf "$page_n" -o /dev/null -w '%{time_total}' | awk '{ printf "%.1f", $1 * 1000 }')
  # A guest's first request comes after the operator started the share and a visit reached its
  # Result: timed again on a second share of the same Results, GUEST_DELAY seconds after its start
  # (its first listing runs in the background meanwhile).
  start_share "$work/scale-$n" page_later
  later_pid=$started_pid
  sleep "${GUEST_DELAY:-1}"
  later_ms=$(curl -sf "$page_later" -o /dev/null -w '%{time_total}' | awk '{ printf "%.1f", $1 * 1000 }')
  kill "$later_pid" 2>/dev/null || true
  first_text="-"
  if [ "$n" -eq 30000 ]; then
    first_text=$(meets "$later_ms" '<=' 100)
    [ "$first_text" = yes ] || missed=1
  fi
  first_rows+=("$(printf '%-8s %10s ms %10s ms %6s' "$n" "$first_ms" "$later_ms" "$first_text")")
  : >"$work/n.$n" >"$work/24.$n" >"$work/ratio.$n"
  for round in $(seq 1 "$ROUNDS"); do
    if [ $((round % 2)) -eq 1 ]; then order="n 24"; else order="24 n"; fi
    for who in $order; do
      if [ "$who" = n ]; then run_wrk "$page_n" "$scaled_pid" >>"$work/n.$n"; else
        run_wrk "$page_24" "$share_24_pid" >>"$work/24.$n"
      fi
    done
    awk -v a="$(tail -n1 "$work/24.$n" | cut -d' ' -f1)" -v b="$(tail -n1 "$work/n.$n" | cut -d' ' -f1)" \
      'BEGIN { print a / b }' >>"$work/ratio.$n"
  done
  read -r r rmin rmax < <(spread <"$work/ratio.$n")
  goal_text="-"
  if [ "$n" -eq 30000 ]; then
    goal_text=$(meets "$r" '<=' 1.5)
    [ "$goal_text" = yes ] || missed=1
  fi
  printf '%-8s %10.0f %10.0f %8.3f %6.3f-%-7.3f %8.3fms %8.3fms %6s\n' "$n" "$(cut -d' ' -f1 "$work/n.$n" | median)" \
    "$(cut -d' ' -f1 "$work/24.$n" | median)" "$r" "$rmin" "$rmax" "$(cut -d' ' -f2 "$work/n.$n" | median)" \
    "$(cut -d' ' -f2 "$work/24.$n" | median)" "$goal_text"
  kill "$scaled_pid" 2>/dev/null || true
  rm -rf "$work/scale-$n"
done
echo "goal: a page request at 30,000 Results within 1.5× of one at 24 (ratio ≤ 1.5)"
echo
echo "the first request after the share's start (it reads every Result): at once, and ${GUEST_DELAY:-1} s after the start"
printf '%-8s %13s %13s %6s\n' results at-once later goal
printf '%s\n' "${first_rows[@]}"
echo "goal: a guest's first request at 30,000 Results (the later one) within 100 ms"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$missed" -eq 0 ] || { echo "share_vs_nginx: a goal was missed" >&2; exit 1; }
