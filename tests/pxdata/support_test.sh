#!/bin/bash
# pxdata's support commands on a small data directory: wrong paths named with the reason and
# the same status in every command, damaged files, the lock register listed in order and
# cleaned of one operator (a name with an accent typed on a UTF-8 terminal), the logs shown
# and trimmed, texts in the terminal's character set, CSV files in UTF-8 or Windows-1252.
# Usage: support_test.sh <pxdata> <work dir> [wine]   (wine: pxdata.exe of the Windows build)
set -u
px="$1"; dir="$2"; launcher="${3:-}"
if [ -n "$launcher" ]; then
  src="$(cd "$(dirname "$0")/../.." && pwd)"
  export WINEPREFIX="${WINEPREFIX:-$src/build/wineprefix}"
  . "$src/scripts/wine-env.sh"
  wine_ready
fi
export LC_ALL=C.UTF-8
# Natively the texts come in the terminal's UTF-8; pxdata.exe writes them to a pipe as
# stored, in Windows-1252, converted here. Paths in its messages are Windows paths.
if [ -n "$launcher" ]; then
  run() { $launcher "$px" "$@" | tr -d '\r' | iconv -f WINDOWS-1252 -t UTF-8; return "${PIPESTATUS[0]}"; }
  P() { winepath -w "$1" 2>/dev/null; }
else
  run() { "$px" "$@"; }
  P() { printf '%s' "$1"; }
fi
native() { [ -z "$launcher" ]; }
rm -rf "$dir"; mkdir -p "$dir"
d="$dir/dati"
# Failures counted in a file: expect often runs inside $(...), a subshell.
: >"$dir/failures"
fail() { echo "FAIL: $*" >&2; echo "$*" >>"$dir/failures"; }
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

# Wrong paths, missing tables, wrong command lines: the path tried, why, and one status per
# situation (3: a path missing or of the wrong kind, 2: a wrong command line).
touch "$dir/afile"
full="$(cd "$dir" && pwd)"
for cmd in "locks" "unlock % ROSSI" "check" "repair" "logs" "trimlogs" "dump % IVA" "import % IVA $dir/afile"; do
  for bad in nowhere afile; do
    why="no such directory"; [ "$bad" = afile ] && why="a file, not a directory"
    # shellcheck disable=SC2086
    set -- ${cmd/\%/$dir/$bad}; [ "$#" = 1 ] && set -- "$1" "$dir/$bad"
    expect 3 "pxdata: $(P "$full/$bad"): $why" -- "$@"
  done
done
expect 3 "$(P "$full/dati/nothere.dbf"): no such table" -- check "$d" NOTHERE
expect 3 "$(P "$full/dati/iva.dbf"): no tag NOTAG" -- dump "$d" IVA NOTAG
expect 3 "$(P "$full/nothere.csv"): no such file" -- import "$d" IVA "$dir/nothere.csv"
expect 3 "$(P "$full/dati"): a directory, not a CSV file" -- import "$d" IVA "$d"
expect 3 "$(P "$full/nowhere/x.csv"): no such file (no directory $(P "$full/nowhere/"))" -- import "$d" IVA "$dir/nowhere/x.csv"
expect 2 "usage: pxdata unlock" -- unlock "$d"
expect 2 "no operator named" -- unlock "$d" "  "
expect 2 "no option --line for logs" -- logs "$d" --line=5
expect 2 "--lines takes a number of lines, not 'x'" -- logs "$d" -nx
expect 2 "no command 'lock'" -- lock "$d"
expect 0 "pxdata 1.0.0" -- --version
expect 0 "3  a path missing or of the wrong kind" -- --help
expect 0 "no entries" -- locks "$d"

# A register with record locks (ARTICOLI 2 by BIANCHI, written long ago; ARTICOLI 3 by
# BIANCHINI, whose name only begins like it; ARTICOLI 10 by NICOLÒ, in Windows-1252) and a file
# lock (STAMPE by ROSSI), in no order.
now_d="$(date +%Y%m%d)"; now_t="$(date +%H:%M:%S)"
printf '%s\n' 'F,N,U,L,DATA,ORA' "STAMPE,,ROSSI,0,$now_d,$now_t" \
  "IVA,\"         1\",BIANCHI,,$now_d,$now_t" "ARTICOLI,\"        10\",NICOL"$'\xD2'",,$now_d,$now_t" \
  "ARTICOLI,\"         3\",BIANCHINI,,$now_d,$now_t" 'ARTICOLI,"         2",BIANCHI,,20200101,08:30:00' \
  >"$dir/lock.csv"
expect 0 "5 rows imported ($(P "$full/lock.csv") read as Windows-1252)" -- import "$d" LOCK "$dir/lock.csv" --quiet
out="$(expect 0 "5 entries (4 record locks, 1 file lock)" -- locks "$d")"
echo "$out"
grep -qE '^record +ARTICOLI +2 +BIANCHI +2020-01-01 08:30:00 +[0-9]+ days' <<<"$out" ||
  fail "the old record lock is not listed with its date and age"
grep -qE '^file +STAMPE +ROSSI ' <<<"$out" || fail "the file lock is not told apart"
# By table, record as a number, operator: ARTICOLI 2, 3, 10, IVA 1, STAMPE.
order="$(awk '/^(record|file) /{print $2 "/" $3}' <<<"$out" | tr '\n' ' ')"
[ "$order" = "ARTICOLI/2 ARTICOLI/3 ARTICOLI/10 IVA/1 STAMPE/ROSSI " ] || fail "locks not in order: $order"
grep -q "NICOLÒ" <<<"$out" || fail "the operator NICOLÒ is not shown in UTF-8"
native && expect 0 "NICOL"$'\xD2' -- --cp1252 locks "$d"
expect 2 "U+0141" -- unlock "$d" "ŁUKASZ"
expect 0 "removed 1 entry of operator NICOLÒ" -- unlock "$d" "NICOLÒ"

# unlock with a trailing blank removes BIANCHI's two entries, not BIANCHINI's or ROSSI's.
expect 0 "removed 2 entries of operator BIANCHI" -- unlock "$d" "BIANCHI "
out="$(expect 0 "2 entries (1 record lock, 1 file lock)" -- locks "$d")"
grep -q ' BIANCHI ' <<<"$out" && fail "BIANCHI's entries left"
grep -q 'BIANCHINI' <<<"$out" || fail "BIANCHINI's entry removed"
expect 0 "no entry of operator BIANCHI" -- unlock "$d" BIANCHI
expect 0 "LOCK: 5 records, 3 deleted; keys: LOCK=5; sound" -- check "$d" LOCK
expect 0 "all 6 tables sound" -- check "$d"

# repair: every table of a sound directory rebuilt, and sound afterwards; a record count
# larger than the file holds named by check, cut by repair.
expect 0 "LOCK: 5 records checked; index rebuilt, keys: LOCK=5; repaired" -- repair "$d"
expect 0 "all 6 tables repaired" -- repair "$d"
expect 0 "all 6 tables sound" -- check "$d"
cp "$d/iva.dbf" "$dir/iva.good"
printf '\377' | dd of="$d/iva.dbf" bs=1 seek=4 conv=notrunc status=none
expect 1 "run pxdata repair $(P "$full/dati") IVA to rebuild it" -- check "$d"
expect 0 "IVA: 4 records checked; record count cut from 255 to 4" -- repair "$d" IVA
expect 0 "all 6 tables sound" -- check "$d"
expect 3 "$(P "$full/dati/nothere.dbf"): no such table" -- repair "$d" NOTHERE

# A damaged table: check says which, the others are still checked, status 1.
cp "$d/iva.dbf" "$dir/iva.good"
printf 'not a table' | dd of="$d/iva.dbf" conv=notrunc status=none
out="$(expect 1 "$(P "$full/dati/iva.dbf"): cannot be opened, NOT SOUND" -- check "$d")"
grep -q "ARTICOLI: .*; sound" <<<"$out" || fail "the other tables are not checked past the damaged one"
cp "$dir/iva.good" "$d/iva.dbf"
# A damaged register.
head -c 40 "$d/lock.dbf" >"$dir/lock.cut" && cp "$dir/lock.cut" "$d/lock.dbf"
expect 1 "$(P "$full/dati/lock.dbf"): cannot be opened" -- locks "$d"
expect 1 "$(P "$full/dati/lock.dbf"): cannot be opened" -- unlock "$d" ROSSI
# A missing table.
rm "$d/conop.dbf"
expect 1 "$(P "$full/dati/conop.dbf"): missing" -- check "$d"
expect 3 "$(P "$full/dati/conop.dbf"): no such table" -- check "$d" CONOP

# The logs: veska.log of 600 lines trimmed to its last 500, veskl.log of 3 left alone.
l="$dir/log"; mkdir -p "$l"
expect 3 "$(P "$full/log"): no operation log in it" -- logs "$l"
expect 3 "$(P "$full/log"): no operation log to trim in it" -- trimlogs "$l"
for i in $(seq 1 600); do printf '[01/02/2026-10:00:00] ROSSI - riga %d\r\n' "$i"; done >"$l/veska.log"
printf '[01/02/2026-10:00:00] ROSSI - riga %d\r\n' 1 2 >"$l/veskl.log"
printf '[01/02/2026-10:00:00] NICOL\xD2 - Caff\xE8 gi\xE0 pagato\r\n' >>"$l/veskl.log"
for lines in "--lines 2" "--lines=2" "-n2" "-n 2"; do
  # shellcheck disable=SC2086
  expect 0 "600 lines, the last 2" -- logs "$l" a $lines
done
expect 0 "riga 600" -- logs "$l" veska --lines 2
expect 0 "NICOLÒ - Caffè già pagato" -- logs "$l" l
expect 0 "vesk.log (kind e, the general log): not written yet" -- logs "$l"
expect 3 "$(P "$full/log/veskv.log"): no such log" -- logs "$l" v
expect 2 "no log kind" -- logs "$l" x
expect 0 "veska.log: 100 lines dropped" -- trimlogs "$l"
[ "$(wc -l <"$l/veska.log")" = 500 ] || fail "veska.log not at 500 lines"
head -1 "$l/veska.log" | grep -q "riga 101" || fail "veska.log does not begin at line 101"
[ "$(wc -l <"$l/veskl.log")" = 3 ] || fail "veskl.log changed"
expect 0 "nothing to trim" -- trimlogs "$l"

# Texts of the tables: UTF-8 on a UTF-8 terminal, the stored bytes with --cp1252, '?' and a
# note on an ASCII terminal.
expect 0 "Caffè in grani" -- dump "$d" ARTICOLI
if native; then
  expect 0 $'Caff\xE8 in grani' -- --cp1252 dump "$d" ARTICOLI
  out="$(LC_ALL=C run dump "$d" ARTICOLI 2>&1)"
  grep -q "Caff? in grani" <<<"$out" && grep -q "1 characters shown as '?'" <<<"$out" ||
    fail "an ASCII terminal does not get '?' and a note: $out"
fi

# CSV files: UTF-8 told from Windows-1252, characters Windows-1252 cannot hold refused with
# their line, nothing added; keys a tag holds twice named in warnings.
printf 'COD_IVA,DESCRIZ,ALIQUOTA\nU1,Aliquota pi\xC3\xB9 bassa,4\n' >"$dir/utf8.csv"
expect 0 "1 row imported ($(P "$full/utf8.csv") read as UTF-8)" -- import "$d" IVA "$dir/utf8.csv"
expect 0 "Aliquota più bassa" -- dump "$d" IVA
printf 'COD_IVA,DESCRIZ,ALIQUOTA\n22,ok,4\nU3,\xC5\x81\xC3\xB3d\xC5\xBA,4\n' >"$dir/polish.csv"
out="$(expect 1 "$(P "$full/polish.csv"): line 3, column 4: U+0141, a character that Windows-1252 has no place for" \
  -- import "$d" IVA "$dir/polish.csv" 2>&1)"
grep -q warning <<<"$out" && fail "a refused file also gets warnings about its keys: $out"
expect 0 "" -- dump "$d" IVA | grep -q "|ok " && fail "a refused file added a row"
printf 'COD_IVA,DESCRIZ,ALIQUOTA\nU4,Caff\xE8,4\n' >"$dir/latin.csv"
expect 1 "line 2, column 8: the byte 0xE8, not UTF-8 (use --encoding=cp1252" \
  -- import "$d" IVA "$dir/latin.csv" --encoding=utf-8
expect 2 "--encoding takes utf-8 or cp1252" -- import "$d" IVA "$dir/latin.csv" --encoding=latin9
printf 'COD_IVA,DESCRIZ,ALIQUOTA\n22,Doppione,22\nD1,Uno,1\nD1,Due,1\n' >"$dir/dup.csv"
out="$(expect 0 "3 rows imported" -- import "$d" IVA "$dir/dup.csv")"
grep -q "warning: .*dup.csv, line 2: the key '22' of tag COD_IVA is already held by record 1 of the table" <<<"$out" ||
  fail "no warning about the key 22 held by the table: $out"
grep -q "line 4: the key 'D1' of tag COD_IVA is already held by line 3" <<<"$out" ||
  fail "no warning about the key D1 held by line 3: $out"

fails=$(wc -l <"$dir/failures")
[ "$fails" = 0 ] && echo "pxdata support commands: all passed"
exit $((fails > 0))
