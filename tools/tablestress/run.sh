#!/bin/bash
# Runs the table stress: <procs> processes of <ops> operations each on one LOCK table,
# then the check of the table against the journals and its index, and pxdata's check.
# Usage: run.sh <tablestress> <pxdata> <work dir> [launcher [procs [ops]]] (the launcher
# is "wine" for the Windows build; "-" for none).
set -u
prog="$1"; pxdata="$2"; dir="$3"; launcher="${4:-}"; procs="${5:-8}"; ops="${6:-3000}"
. "$(dirname "$0")/../../scripts/launcher.sh"
rm -rf "$dir"; mkdir -p "$dir"
d="$(win "$dir")"
$launcher "$pxdata" create "$d" || exit 1
pids=()
journals=()
for i in $(seq 0 $((procs - 1))); do
  $launcher "$prog" work "${d}lock.dbf" "$i" "$ops" "${d}journal-$i.txt" & pids+=($!)
  journals+=("${d}journal-$i.txt")
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
$launcher "$prog" check "${d}lock.dbf" "${journals[@]}" || status=1
$launcher "$pxdata" check "$d" lock || status=1
exit $status
