#!/bin/bash
# dump --csv and import: every table of a sample data directory, with awkward values added
# (separators, quotes, leading blanks, blank numbers, dates and logic values, accents and the
# euro sign), dumped as CSV and imported into an empty directory comes back byte for byte,
# its index too. Once through a UTF-8 terminal (natively; pxdata.exe writes to a pipe as
# stored), once with the bytes as stored.
# Usage: roundtrip_test.sh <pxdata> <work dir> [wine]
set -u
px="$1"; dir="$2"; launcher="${3:-}"
if [ -n "$launcher" ]; then
  src="$(cd "$(dirname "$0")/../.." && pwd)"
  export WINEPREFIX="${WINEPREFIX:-$src/build/wineprefix}"
  . "$src/scripts/wine-env.sh"
  wine_ready
fi
export LC_ALL=C.UTF-8
run() { $launcher "$px" "$@"; }
rm -rf "$dir"; mkdir -p "$dir"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
a="$dir/a"
run create "$a" --sample >/dev/null || { echo "FAIL: create"; exit 1; }
# Windows-1252 rows: "Caffè", "€", "Perché", a quoted comma and quotes, leading blanks.
printf '%s\r\n' 'CODICE,DESCRIZ,COD_IVA,ALI_IVA,LISTINO1,COSTO_ULT' \
  $'A900,"Tazza \x80 2, \x93bianca\x94",22,22,1.5,' \
  $'A901,"  Perch\xE9 ""s\xEC""",10,,,0.25' \
  'A902,,,,-3.75,' >"$dir/extra.csv"
run import "$a" ARTICOLI "$dir/extra.csv" --encoding=cp1252 >/dev/null || fail "import of the extra rows"
printf '%s\r\n' 'F,N,U,L,DATA,ORA' 'ARTICOLI,"         2",BIANCHI,,20200101,08:30:00' \
  'STAMPE,,ROSSI,0,,' >"$dir/lock.csv"
run import "$a" LOCK "$dir/lock.csv" >/dev/null || fail "import of the lock register"

for mode in terminal cp1252; do
  b="$dir/b-$mode"
  run create "$b" >/dev/null || { fail "create $b"; continue; }
  for t in IVA ANAGRAFI TSCONTI ARTICOLI CONOP LOCK; do
    lower="$(tr A-Z a-z <<<"$t")"
    csv="$dir/$lower-$mode.csv"
    if [ "$mode" = cp1252 ]; then
      run --cp1252 dump "$a" "$t" --csv | tr -d '\r' >"$csv" || fail "dump --csv --cp1252 $t"
    else
      run dump "$a" "$t" --csv | tr -d '\r' >"$csv" || fail "dump --csv $t"
    fi
    out="$(run import "$b" "$t" "$csv" --quiet 2>&1)" || fail "import of $t ($mode): $out"
    # pxdata.exe writes to a pipe as stored: Windows-1252 in both modes.
    want=UTF-8; [ "$mode" = cp1252 ] || [ -n "$launcher" ] && want=Windows-1252
    grep -q "read as" <<<"$out" && ! grep -q "read as $want" <<<"$out" && [ "$t" = ARTICOLI ] &&
      fail "$t ($mode) not read as $want: $out"
    for ext in dbf cdx; do
      cmp -s "$a/$lower.$ext" "$b/$lower.$ext" || fail "$lower.$ext differs after the round trip ($mode)"
    done
  done
done
# The UTF-8 dump shows the accents as UTF-8; the stored one keeps their bytes.
[ -n "$launcher" ] || grep -q $'Caff\xC3\xA8' "$dir/articoli-terminal.csv" ||
  fail "the UTF-8 dump lacks 'Caffè'"
grep -q $'Caff\xE8' "$dir/articoli-cp1252.csv" || fail "the stored dump lacks the byte of 'è'"

[ "$fails" = 0 ] && echo "pxdata dump --csv and import: all passed"
exit $((fails > 0))
