#!/usr/bin/env bash
# The fuzz targets' own build (clang, libFuzzer and the sanitizers, in build/fuzz) and their
# runs, which are CTest tests of that build (label "fuzz").
# Usage: fuzz.sh SECONDS [ctest arguments ...]   (SECONDS: each of the two file readers;
# the command-line reader gets half)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=$1
shift
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DPX_FUZZ=ON -DPX_TESTS=OFF -DPX_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build build/fuzz -j 2 --target cdx_fuzz dbf_fuzz upvesk_cmdline_fuzz
cd build/fuzz
ctest -L fuzz --output-on-failure "$@"
