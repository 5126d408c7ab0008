#!/bin/bash
# What `cmake --install` puts in a prefix is enough for a host: the C example from the
# installed documentation, built against the installed header and library only, runs on a
# sample data directory made by the installed pxdata.
# Usage: install_test.sh <build dir> <work dir> <C compiler>
set -u
build="$1"; work="$2"; cc="$3"
rm -rf "$work"; mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 ||
  { cat "$work/install.txt"; echo "cmake --install failed"; exit 1; }
status=0
for f in include/pelmarx.h lib/libpelmarx.so bin/upvesk bin/pxdata bin/hostsim \
  share/doc/pelmarx/README.md share/doc/pelmarx/CHANGELOG.md share/doc/pelmarx/LICENSE \
  share/doc/pelmarx/c-interface.md share/doc/pelmarx/examples/host.c; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; status=1; }
done
[ "$status" = 0 ] || exit 1
"$cc" -std=c99 -Wall -Werror -I"$prefix/include" "$prefix/share/doc/pelmarx/examples/host.c" \
  -L"$prefix/lib" -lpelmarx -Wl,-rpath,"$prefix/lib" -o "$work/host" ||
  { echo "the example does not build against the installed files"; exit 1; }
"$prefix/bin/pxdata" create "$work/dati" --sample >/dev/null || exit 1
out="$("$work/host" "$work/dati/")"
want=$'VAT rate of code 22: 22\n1234.5 as an amount: 1.234,50'
[ "$out" = "$want" ] || { echo "the installed example printed:"; echo "$out"; exit 1; }
ver="$("$prefix/bin/upvesk" --version)"
[ "$ver" = "upvesk $(sed -n 's/^#define PELMARX_VERSION "\(.*\)"/\1/p' "$prefix/include/pelmarx.h")" ] ||
  { echo "upvesk --version printed: $ver"; exit 1; }
hs="$("$prefix/bin/hostsim" --version --library "$prefix/lib/libpelmarx.so")"
[ "$hs" = "hostsim ${ver#upvesk }"$'\n'"library $prefix/lib/libpelmarx.so ${ver#upvesk }" ] ||
  { echo "hostsim --version printed:"; echo "$hs"; exit 1; }
echo "install: the example built against $prefix and ran; $ver"
