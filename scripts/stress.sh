#!/usr/bin/env bash
# make stress: the full-size log stress on both builds: 10 processes appending 2,000 lines
# each to one log while 2, 3 and then 4 others trim it in a loop and a viewer holds it open,
# natively and under Wine. make test runs it with 1,000 lines per process natively and 100
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES $WINDOWS_PACKAGES
procs=${STRESS_PROCS:-10}
lines=${STRESS_LINES:-2000}
echo "== Native =="
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j2 --target logstress >/dev/null
status=0
for trimmers in 2 3 4; do
  bash tools/logstress/run.sh build/native/bin/logstress build/native/stress-full - "$procs" \
    "$lines" "$trimmers" || status=1
done
echo "== Windows build under Wine =="
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake >/dev/null
cmake --build build/win32 -j2 --target logstress >/dev/null
for trimmers in 2 3 4; do
  bash tools/logstress/run.sh build/win32/bin/logstress.exe build/win32/stress-full wine \
    "$procs" "$lines" "$trimmers" || status=1
done
exit $status
