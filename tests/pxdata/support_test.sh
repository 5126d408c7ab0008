#!/bin/bash
# pxdata's support commands on a small data directory: wrong paths, damaged files, the lock
# register listed and cleaned of one operator, the logs shown and trimmed.
# Usage: support_test.sh <pxdata> <work dir> [wine]   (wine: pxdata.exe of the Windows build)
set -u
px="$1"; dir="$2"; launcher="${3:-}"
if [ -n "$launcher" ]; then
  src="$(cd "$(dirname "$0")/../.." && pwd)"
  export WINEPREFIX="${WINEPREFIX:-$src/build/wineprefix}"
  . "$src/scripts/wine-env.sh"
  wine_ready
fi
run() { $launcher "$px" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
rm -rf "$dir"; mkdir -p "$dir"
d="$dir/dati"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# expect <status> <text in the output or error output> -- <pxdata arguments>
expect() {
  local want="$1" text="$2"; shift 3
  local out st
  out="$(run "$@" 2>&1)"; st=$?
  [ "$st" = "$want" ] || fail "pxdata $* exited $st, not $want: $out"
  [ -z "$text" ] || grep -qF -- "$text" <<<"$out" || fail "pxdata $* does not say '$text': $out"
  printf '%s\n' "$out"
}

run create "$d" --sample >/dev/null || { echo "FAIL: create"; exit 1; }

# Wrong paths, missing tables, wrong command lines.
expect 1 "no directory" -- locks "$dir/nowhere"
expect 1 "no directory" -- unlock "$dir/nowhere" ROSSI
expect 1 "no directory" -- check "$dir/nowhere"
expect 1 "no directory" -- logs "$dir/nowhere"
expect 1 "no directory" -- trimlogs "$dir/nowhere"
expect 1 "no table" -- check "$d" NOTHERE
expect 2 "usage: pxdata unlock" -- unlock "$d"
expect 1 "no operator named" -- unlock "$d" "  "
expect 0 "no entries" -- locks "$d"

# A register with record locks (ARTICOLI 2 by BIANCHI, written long ago; ARTICOLI 3 by
# BIANCHINI, whose name only begins like it) and a file lock (STAMPE by ROSSI).
now_d="$(date +%Y%m%d)"; now_t="$(date +%H:%M:%S)"
cat >"$dir/lock.csv" <<CSV
F,N,U,L,DATA,ORA
ARTICOLI,"         2",BIANCHI,,20200101,08:30:00
ARTICOLI,"         3",BIANCHINI,,$now_d,$now_t
IVA,"         1",BIANCHI,,$now_d,$now_t
STAMPE,,ROSSI,0,$now_d,$now_t
CSV
run import "$d" LOCK "$dir/lock.csv" --quiet >/dev/null || fail "import of the register"
out="$(expect 0 "4 entries (3 record locks, 1 file lock)" -- locks "$d")"
echo "$out"
grep -qE '^record +ARTICOLI +2 +BIANCHI +2020-01-01 08:30:00 +[0-9]+ days' <<<"$out" ||
  fail "the old record lock is not listed with its date and age"
grep -qE '^file +STAMPE +ROSSI ' <<<"$out" || fail "the file lock is not told apart"

# unlock with a trailing blank removes BIANCHI's two entries, not BIANCHINI's or ROSSI's.
expect 0 "removed 2 entries of operator BIANCHI" -- unlock "$d" "BIANCHI "
out="$(expect 0 "2 entries (1 record lock, 1 file lock)" -- locks "$d")"
grep -q ' BIANCHI ' <<<"$out" && fail "BIANCHI's entries left"
grep -q 'BIANCHINI' <<<"$out" || fail "BIANCHINI's entry removed"
expect 0 "no entry of operator BIANCHI" -- unlock "$d" BIANCHI
expect 0 "LOCK: 4 records, 2 deleted; keys: LOCK=2; sound" -- check "$d" LOCK
expect 0 "all 6 tables sound" -- check "$d"

# A damaged table: check says which, the others are still checked, status 1.
cp "$d/iva.dbf" "$dir/iva.good"
printf 'not a table' | dd of="$d/iva.dbf" conv=notrunc status=none
out="$(expect 1 "iva.dbf: cannot be opened, NOT SOUND" -- check "$d")"
grep -q "ARTICOLI: .*; sound" <<<"$out" || fail "the other tables are not checked past the damaged one"
cp "$dir/iva.good" "$d/iva.dbf"
# A damaged register.
head -c 40 "$d/lock.dbf" >"$dir/lock.cut" && cp "$dir/lock.cut" "$d/lock.dbf"
expect 1 "lock.dbf" -- locks "$d"
expect 1 "lock.dbf" -- unlock "$d" ROSSI
# A missing table.
rm "$d/conop.dbf"
expect 1 "conop.dbf: missing" -- check "$d"

# The logs: veska.log of 600 lines trimmed to its last 500, veskl.log of 3 left alone.
l="$dir/log"; mkdir -p "$l"
for i in $(seq 1 600); do printf '[01/02/2026-10:00:00] ROSSI - riga %d\r\n' "$i"; done >"$l/veska.log"
printf '[01/02/2026-10:00:00] ROSSI - riga %d\r\n' 1 2 3 >"$l/veskl.log"
expect 0 "600 lines, the last 2" -- logs "$l" a --lines 2
expect 0 "riga 600" -- logs "$l" veska --lines 2
expect 0 "vesk.log (kind e, the general log): not written yet" -- logs "$l"
expect 1 "no log" -- logs "$l" v
expect 1 "no log kind" -- logs "$l" x
expect 0 "veska.log: 100 lines dropped" -- trimlogs "$l"
[ "$(wc -l <"$l/veska.log")" = 500 ] || fail "veska.log not at 500 lines"
head -1 "$l/veska.log" | grep -q "riga 101" || fail "veska.log does not begin at line 101"
[ "$(wc -l <"$l/veskl.log")" = 3 ] || fail "veskl.log changed"
expect 0 "nothing to trim" -- trimlogs "$l"

[ "$fails" = 0 ] && echo "pxdata support commands: all passed"
exit $((fails > 0))
