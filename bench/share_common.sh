# shellcheck shell=bash
# What the local share's benchmark scripts share, sourced after BUILD_DIR is set: a work folder
# removed at the end with every process started through start_share, and start_share itself.
work=$(mktemp -d "/tmp/${SHARE_WORK_PREFIX:-share-bench}-XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts build/bench/share_serve on an Event folder; its page's address goes into the variable
# named, its process id into started_pid. It runs until killed or the script ends.
started_pid=
start_share() {  # folder variable-for-its-page-url
  local in="$work/in-$RANDOM$RANDOM" out="$work/out-$RANDOM$RANDOM" fd link
  mkfifo "$in" "$out"
  "$BUILD_DIR/bench/share_serve" "$1" <"$in" >"$out" &
  started_pid=$!
  pids+=("$started_pid")
  exec {fd}>"$in"  # held open: the share runs until it is killed or the benchmark ends
  read -r link <"$out" || { echo "the share did not start" >&2; exit 2; }
  local base=${link#http://*/} port=${link#http://*:}
  port=${port%%/*}
  printf -v "$2" 'http://127.0.0.1:%s/%s' "$port" "$base"
}
