#!/bin/bash
# Runs the log stress: 10 appending processes of 2,000 lines each and one trimming process
# on one log, then checks it. Usage: run.sh <logstress program> <work dir> [launcher [procs
# [lines]]] (the launcher is "wine" for the Windows build, whose environment
# scripts/wine-env.sh sets; "-" for none).
set -u
prog="$1"; dir="$2"; launcher="${3:-}"; procs="${4:-10}"; count="${5:-2000}"
. "$(dirname "$0")/../../scripts/launcher.sh"
rm -rf "$dir"; mkdir -p "$dir"
d="$(win "$dir")"
$launcher "$prog" trim "$d" & trimmer=$!
pids=()
for i in $(seq 0 $((procs - 1))); do
  $launcher "$prog" append "$d" "$i" "$count" & pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
touch "$dir/stop"
wait "$trimmer"
$launcher "$prog" check "$d" "$procs" "$count"
