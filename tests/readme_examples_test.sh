#!/bin/bash
# The README's host examples (docs/examples/host.c built as host_example, and host.py) on a
# sample data directory: the VAT rate and the amount they print.
# Usage: readme_examples_test.sh <host_example> <libpelmarx.so> <pxdata> <work dir> [python3]
set -u
host="$1"; lib="$2"; px="$3"; dir="$4"; py="${5:-}"
src="$(cd "$(dirname "$0")/.." && pwd)"
rm -rf "$dir"; mkdir -p "$dir"
"$px" create "$dir/dati" --sample >/dev/null || exit 1
want=$'VAT rate of code 22: 22\n1234.5 as an amount: 1.234,50'
status=0
out="$("$host" "$dir/dati/")"
[ "$out" = "$want" ] || { echo "host.c printed:"; echo "$out"; status=1; }
# Built as its comment says, with the library's directory as an absolute rpath, and run from
# another working directory.
libdir="$(cd "$(dirname "$lib")" && pwd)"
if command -v cc >/dev/null; then
  if cc -I "$src/include" "$src/docs/examples/host.c" -L "$libdir" -lpelmarx \
    -Wl,-rpath,"$libdir" -o "$dir/host" 2>"$dir/cc.txt"; then
    # Under the sanitizers the library needs their runtime loaded first.
    asan="$(ldd "$lib" 2>/dev/null | awk '/libasan/ {print $3}')"
    out="$(cd / && LD_PRELOAD="$asan" "$dir/host" "$dir/dati/")"
    [ "$out" = "$want" ] || { echo "host.c built as documented, run from /, printed:"; echo "$out"; status=1; }
  else
    echo "host.c does not build as documented:"; cat "$dir/cc.txt"; status=1
  fi
fi
if [ -n "$py" ]; then
  out="$("$py" "$src/docs/examples/host.py" "$lib" "$dir/dati/")"
  [ "$out" = $'nTimL before the first call: 0\n'"$want" ] || { echo "host.py printed:"; echo "$out"; status=1; }
fi
[ "$status" = 0 ] && echo "the README's examples: all passed"
exit $status
