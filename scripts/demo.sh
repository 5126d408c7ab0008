#!/usr/bin/env bash
# make demo: builds natively, creates a sample data directory and runs a working day of two
# operators through the host simulator, then an update of a workstation by the updater.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES
echo "Building (natively) ..."
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" >/dev/null
bin="$PWD/build/native/bin"
demo="$PWD/build/demo"
data="$demo/dati"
logs="$demo/log"
rm -rf "$demo"
mkdir -p "$logs"

step() { printf '\n== %s ==\n' "$*"; }
sim() { "$bin/hostsim" --library "$bin/libpelmarx.so" --data "$data" --logs "$logs" "$@"; }

step "A data directory with sample tables"
"$bin/pxdata" create "$data" --sample
ls "$data"
echo "  connected operators (CONOP):"
"$bin/pxdata" dump "$data" CONOP | sed 's/^/    /'

step "BIANCHI locks article 2 on one workstation"
ready="$demo/bianchi.ready"
sim --user BIANCHI hold ARTICOLI 2 "$ready" &
holder=$!
for _ in $(seq 1 100); do [ -f "$ready" ] && break; sleep 0.1; done
[ -f "$ready" ] || { echo "the holder did not start"; exit 1; }

step "ROSSI, on another workstation, works with the lock register"
sim --user ROSSI locks

step "The lock register now (LOCK)"
"$bin/pxdata" dump "$data" LOCK | sed 's/^/    /'

step "BIANCHI's workstation stops dead: its lock stays until ACLock removes it"
kill -9 "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
"$bin/pxdata" dump "$data" LOCK | sed 's/^/    /'
sim --user ROSSI aclock BIANCHI

step "Prices, discounts and amounts from the sample tables"
sim --user ROSSI prices

step "Operation logs"
sim --user ROSSI logs

step "Standard message boxes (answered by the simulator)"
sim --user ROSSI boxes

if [ -f updater/demo.sh ]; then
  step "The updater brings a workstation to the next release"
  bash updater/demo.sh "$bin" "$demo/update"
fi

step "Where the files are"
echo "  data directory: $data"
echo "  logs:           $logs ($(cd "$logs" && echo *.log))"
[ -d "$demo/update" ] && echo "  update:         $demo/update"
echo "  look after the data directory with: $bin/pxdata"
