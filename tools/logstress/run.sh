#!/bin/bash
# Runs the log stress: appending processes and trimming processes on one log, with a
# viewer holding it open, then checks it. Usage: run.sh <logstress program> <work dir>
# [launcher [appenders [lines [trimmers]]]] (the launcher is "wine" for the Windows build,
# whose environment scripts/wine-env.sh sets; "-" for none). Defaults: 10 appenders of
# 2,000 lines, 2 trimmers.
set -u
prog="$1"; dir="$2"; launcher="${3:-}"; procs="${4:-10}"; count="${5:-2000}"; trimmers="${6:-2}"
. "$(dirname "$0")/../../scripts/launcher.sh"
rm -rf "$dir"; mkdir -p "$dir"
d="$(win "$dir")"
start=$(date +%s%N)
helpers=()
for t in $(seq 0 $((trimmers - 1))); do
  $launcher "$prog" trim "$d" "$t" & helpers+=($!)
done
$launcher "$prog" view "$d" & helpers+=($!)
pids=()
for i in $(seq 0 $((procs - 1))); do
  $launcher "$prog" append "$d" "$i" "$count" & pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
touch "$dir/stop"
for p in "${helpers[@]}"; do wait "$p" || failed=1; done
echo "$procs appenders of $count lines, $trimmers trimmers, a viewer: $((($(date +%s%N) - start) / 1000000)) ms"
$launcher "$prog" check "$d" "$procs" "$count" "$trimmers" || failed=1
exit $failed
