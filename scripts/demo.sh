#!/usr/bin/env bash
# make demo: builds the library natively and runs the host simulator through a session.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" >/dev/null
build/native/bin/hostsim build/native/bin/libpelmarx.so
