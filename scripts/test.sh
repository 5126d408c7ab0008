#!/usr/bin/env bash
# make test: the native tests, the native tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build's tests under Wine (with Xvfb), and a short
# run of each fuzz target (the fuzz build's CTest tests). The totals come from each ctest
# run's JUnit file (junit.xml in its build directory).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES $WINDOWS_PACKAGES $FUZZ_PACKAGES

JOBS=$(nproc)
summary=()
total=0

# The totals of a ctest run, read from its JUnit file: "<passed> <failed> <skipped> <cases>".
junit_totals() { python3 scripts/junit_totals.py "$1"; }

run_ctest() {  # name, build dir, extra ctest args...
  local name=$1 dir=$2
  shift 2
  local log="$dir/ctest-output.txt"
  rm -f "$dir/junit.xml"
  if ! (cd "$dir" && ctest --output-on-failure --output-junit junit.xml \
    --test-output-size-passed 1000000 "$@") >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "FAILED: $name tests (full output in $log)"
    exit 1
  fi
  grep -E "tests passed|Total Test time" "$log"
}

echo "== Native build (g++) =="
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$JOBS"
run_ctest native build/native -j "$JOBS"
read -r n _ skipped _ < <(junit_totals build/native/junit.xml)
summary+=("native (Linux, g++):               $n tests passed, $skipped skipped")
total=$((total + n))

echo "== Native build under AddressSanitizer and UndefinedBehaviorSanitizer =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPX_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest sanitizer build/asan -j "$JOBS"
read -r n _ skipped _ < <(junit_totals build/asan/junit.xml)
summary+=("native under ASan and UBSan:        $n tests passed, $skipped skipped")
total=$((total + n))

echo "== Windows build (i686-w64-mingw32), tests under Wine =="
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake >/dev/null
cmake --build build/win32 -j "$JOBS"
. scripts/wine-env.sh
trap wine_stop EXIT  # the Wine server of the prefix ends with make test, failed or not
wine_ready
# One Windows test program per CTest test: run one at a time under one Wine server.
rm -f build/win32/junit.xml
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "cd build/win32 && ctest --output-on-failure \
  --output-junit junit.xml --test-output-size-passed 1000000" >build/win32/ctest-output.txt 2>&1 || {
  tail -n 80 build/win32/ctest-output.txt
  echo "FAILED: Windows tests under Wine (full output in build/win32/ctest-output.txt)"
  exit 1
}
grep -E "tests passed|Total Test time" build/win32/ctest-output.txt
read -r programs _ _ n < <(junit_totals build/win32/junit.xml)
summary+=("Windows (32-bit, under Wine):       $n tests passed in $programs programs")
total=$((total + n))
wine_stop

echo "== Short fuzz pass of the index and table readers and the updater's command line =="
rm -f build/fuzz/junit.xml
mkdir -p build
if ! bash scripts/fuzz.sh 20 --output-junit junit.xml --test-output-size-passed 1000000 \
  >build/fuzz-output.txt 2>&1; then
  tail -n 40 build/fuzz-output.txt
  echo "FAILED: fuzz pass (full output in build/fuzz-output.txt; crashes in build/fuzz/artifacts/)"
  exit 1
fi
while read -r name runs; do
  summary+=("$(printf '%-36s' "$name:")$runs inputs, no failure")
done < <(python3 scripts/junit_totals.py --runs build/fuzz/junit.xml)
read -r n _ _ _ < <(junit_totals build/fuzz/junit.xml)
total=$((total + n))

echo
echo "== Summary =="
printf '  %s\n' "${summary[@]}"
echo "$total passed, 0 failed"
