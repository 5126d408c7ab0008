#!/usr/bin/env bash
# make bench: builds the benchmarks natively (optimised) and runs each one; they print
# their figures. Not part of make test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES
. scripts/build.sh
build_logged "Configuring the optimised build of the benchmarks" build/bench/configure.log \
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPX_TESTS=OFF
build_logged "Building the benchmarks (optimised; several minutes on 2 cores)" \
  build/bench/build.log cmake --build build/bench -j2
for b in build/bench/bin/bench_*; do
  echo "== $(basename "$b") =="
  "$b"
done
