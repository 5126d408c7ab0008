#!/usr/bin/env bash
# make stress: the full-size log stress on both builds: 10 processes appending 2,000 lines
# each to one log while 2, 3 and then 4 others trim it in a loop and a viewer holds it open,
# natively and under Wine. make test runs it with 1,000 lines per process natively and 100
# under Wine. The Wine server of the build's prefix, and Wine's services with it, end with
# the script.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES $WINDOWS_PACKAGES
. scripts/build.sh
procs=${STRESS_PROCS:-10}
lines=${STRESS_LINES:-2000}
echo "== Native =="
build_logged "Configuring the native build" build/native/configure.log \
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_logged "Building logstress natively" build/native/stress-build.log \
  cmake --build build/native -j2 --target logstress
status=0
for trimmers in 2 3 4; do
  echo "Running $procs appending processes of $lines lines and $trimmers trimming ones ..."
  bash tools/logstress/run.sh build/native/bin/logstress build/native/stress-full - "$procs" \
    "$lines" "$trimmers" || status=1
done
echo "== Windows build under Wine =="
build_logged "Configuring the Windows build" build/win32/configure.log \
  cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
build_logged "Building logstress.exe" build/win32/stress-build.log \
  cmake --build build/win32 -j2 --target logstress
. scripts/wine-env.sh
trap wine_stop EXIT
for trimmers in 2 3 4; do
  echo "Running $procs appending processes of $lines lines and $trimmers trimming ones under" \
    "Wine (a few minutes) ..."
  bash tools/logstress/run.sh build/win32/bin/logstress.exe build/win32/stress-full wine \
    "$procs" "$lines" "$trimmers" || status=1
done
exit $status
