#!/usr/bin/env bash
# make demo: builds natively, creates a sample data directory and runs a working day of two
# operators through the host simulator, then an update of a workstation by the updater.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES
. scripts/build.sh
build_logged "Configuring the native build" build/native/configure.log \
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what the demo runs (make test builds the rest).
build_logged "Building the library, hostsim, pxdata and upvesk natively" build/native/demo-build.log \
  cmake --build build/native --target pelmarx hostsim pxdata upvesk -j "$(nproc)"
bin="$PWD/build/native/bin"
demo="$PWD/build/demo"
data="$demo/dati"
logs="$demo/log"
rm -rf "$demo"
mkdir -p "$logs"

# Every process the demo starts ends with it, even when a step fails.
holder=""
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; true' EXIT

step() { printf '\n== %s ==\n' "$*"; }
sim() { "$bin/hostsim" --library "$bin/libpelmarx.so" --data "$data" --logs "$logs" "$@"; }

pxdata() { "$bin/pxdata" "$@"; }

step "A data directory with sample tables (pxdata create $data --sample)"
pxdata create "$data" --sample
ls "$data"
echo "  connected operators (pxdata dump $data CONOP):"
pxdata dump "$data" CONOP | sed 's/^/    /'
echo "  articles, code and description (pxdata dump $data ARTICOLI; the tables hold"
echo "  Windows-1252, pxdata shows it in the terminal's character set):"
pxdata dump "$data" ARTICOLI | cut -d'|' -f1-3 | sed 's/^/    /'

step "The host starts the library and hands over its settings"
sim --user ROSSI settings

step "BIANCHI locks article 2 on one workstation"
ready="$demo/bianchi.ready"
# The workstation is this hostsim process itself (started directly, not in a subshell, so
# that $! is its PID): it takes the lock, writes its PID to $ready and waits.
"$bin/hostsim" --library "$bin/libpelmarx.so" --data "$data" --logs "$logs" \
  --user BIANCHI hold ARTICOLI 2 "$ready" &
holder=$!
for _ in $(seq 1 100); do [ -s "$ready" ] && break; sleep 0.1; done
[ -s "$ready" ] || { echo "the holder did not start"; exit 1; }
echo "  BIANCHI's workstation is the hostsim process $holder (it wrote $(cat "$ready") in $ready)"

step "ROSSI, on another workstation, meets BIANCHI's lock, locks a table whole and a file"
sim --user ROSSI locks

step "The lock register now, as support staff see it (pxdata locks $data)"
pxdata locks "$data" | sed 's/^/    /'

step "ROSSI gives back the table and the file"
sim --user ROSSI release

step "BIANCHI's workstation stops dead (kill -9 $holder): its lock stays in the register"
kill -9 "$holder"
wait "$holder" 2>/dev/null || true
kill -0 "$holder" 2>/dev/null && { echo "the hostsim process $holder is still running"; exit 1; }
echo "  the hostsim process $holder is gone without unlocking; the register still holds:"
holder=""
pxdata locks "$data" | sed 's/^/    /'
echo "  ROSSI's host clears BIANCHI's entries with ACLock (support staff would run:"
echo "  pxdata unlock $data BIANCHI), then takes the record:"
sim --user ROSSI aclock BIANCHI
pxdata locks "$data" | sed 's/^/    /'

step "Prices, discounts and amounts from the sample tables"
sim --user ROSSI prices

step "Operation logs written and trimmed"
sim --user ROSSI logs
echo "  the lock log (pxdata logs $logs l):"
pxdata logs "$logs" l | sed 's/^/    /'
echo "  the last lines of veska.log (pxdata logs $logs a --lines 3):"
pxdata logs "$logs" a --lines 3 | sed 's/^/    /'

step "Standard message boxes (answered by the simulator)"
sim --user ROSSI boxes

if [ -f updater/demo.sh ]; then
  step "The updater brings a workstation to the next release"
  bash updater/demo.sh "$bin" "$demo/update"
fi

step "The data directory checked (pxdata check $data)"
pxdata check "$data" | sed 's/^/    /'

step "Where the files are"
echo "  data directory: $data"
echo "  logs:           $logs ($(cd "$logs" && echo *.log))"
[ -d "$demo/update" ] && echo "  update:         $demo/update"
echo "  the data-directory tool: $bin/pxdata --help"
echo "    e.g. $bin/pxdata locks $data"
echo "         $bin/pxdata logs $logs"
