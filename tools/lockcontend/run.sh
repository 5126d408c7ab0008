#!/bin/bash
# The contention test of the lock register: several contender processes lock and unlock
# the same records and file of one data directory at once, and markers of their own (not
# the register) prove that no two ever held the same record or file together; then a
# holder is killed without unlocking, its entries stay, and ACLock removes them.
# Usage: run.sh <lockcontend program> <work dir> [launcher [procs [attempts]]] (the launcher
# is "wine" for the Windows build, whose environment scripts/wine-env.sh sets; "-" for none).
set -u
prog="$1"; dir="$2"; launcher="${3:-}"; procs="${4:-8}"; attempts="${5:-300}"
. "$(dirname "$0")/../../scripts/launcher.sh"
rm -rf "$dir"; mkdir -p "$dir/dati" "$dir/markers"
data="$(win "$dir/dati")"; markers="$(win "$dir/markers")"
ops=(); for i in $(seq 1 "$procs"); do ops+=("OPERATORE$i"); done
$launcher "$prog" setup "$data" "${ops[@]}" ROSSI BIANCHI || { echo "setup failed"; exit 1; }

pids=()
for op in "${ops[@]}"; do
  $launcher "$prog" contend "$data" "$op" "$attempts" "$markers" >"$dir/$op.out" 2>&1 & pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
cat "$dir"/OPERATORE*.out
sum() { cat "$dir"/OPERATORE*.out | sed -n "s/.* $1 \([0-9]*\).*/\1/p" | awk '{s += $1} END {print s + 0}'; }
echo "lock contention: processes $procs, attempts $(sum attempts), grants $(sum grants)" \
  "(after a wait $(sum wait)), refusals $(sum refusals), double grants $(sum doubles)"
[ "$(cat "$dir"/OPERATORE*.out | grep -c '^contender ')" = "$procs" ] || failed=1
[ "$(sum doubles)" = 0 ] || failed=1
$launcher "$prog" left "$data" || failed=1
passed=0; [ $failed = 0 ] && passed=1

# A holder that dies without unlocking.
ready="$dir/markers/ready"
$launcher "$prog" hold "$data" BIANCHI 2 "${markers}ready" &
holder=$!
for _ in $(seq 1 600); do [ -e "$ready" ] && break; sleep 0.1; done
dead_ok=1
if [ -e "$ready" ]; then
  kill -9 "$holder"; wait "$holder" 2>/dev/null
  echo "holder BIANCHI killed without unlocking"
  $launcher "$prog" dead "$data" ROSSI BIANCHI 2 || dead_ok=0
else
  echo "the holder did not get its locks"; kill -9 "$holder" 2>/dev/null; dead_ok=0
fi
[ $dead_ok = 1 ] && passed=$((passed + 1))
echo "lock_contention: $passed passed, $((2 - passed)) failed"
[ $passed = 2 ]
