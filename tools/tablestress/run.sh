#!/bin/bash
# Runs the table stress: <procs> processes of <ops> operations each on one LOCK table,
# then the check of the table against the journals and its index, and pxdata's check.
# With <kills>, that many times a running worker is killed (SIGKILL) at a random moment and
# a new one started in its place: the check then accepts each killed worker's last change
# done or not, and nothing else.
# Usage: run.sh <tablestress> <pxdata> <work dir> [launcher [procs [ops [kills]]]] (the
# launcher is "wine" for the Windows build; "-" for none).
set -u
prog="$1"; pxdata="$2"; dir="$3"; launcher="${4:-}"; procs="${5:-8}"; ops="${6:-3000}"
kills="${7:-0}"
. "$(dirname "$0")/../../scripts/launcher.sh"
rm -rf "$dir"; mkdir -p "$dir"
d="$(win "$dir")"
$launcher "$pxdata" create "$d" || exit 1
declare -A running=()  # pid -> worker
journals=()
start() {
  $launcher "$prog" work "${d}lock.dbf" "$1" "$ops" "${d}journal-$1.txt" &
  running[$!]=$1
  journals+=("${d}journal-$1.txt")
}
for i in $(seq 0 $((procs - 1))); do start "$i"; done
killed=()
next=$procs
RANDOM=7
for k in $(seq 1 "$kills"); do
  sleep "0.$(printf '%02d' $((RANDOM % 20 + 2)))"
  pids=()
  for p in "${!running[@]}"; do kill -0 "$p" 2>/dev/null && pids+=("$p"); done
  [ ${#pids[@]} -eq 0 ] && break
  victim=${pids[$((RANDOM % ${#pids[@]}))]}
  kill -9 "$victim" 2>/dev/null && killed+=("$victim")
  start "$next"; next=$((next + 1))
done
status=0
for p in "${!running[@]}"; do
  if ! wait "$p"; then
    case " ${killed[*]:-} " in *" $p "*) ;; *) status=1 ;; esac
  fi
done
[ "$kills" -gt 0 ] && echo "workers killed: ${#killed[@]}"
$launcher "$prog" check "${d}lock.dbf" "${journals[@]}" || status=1
$launcher "$pxdata" check "$d" lock || status=1
exit $status
