#!/usr/bin/env bash
# make test: the native tests, the native tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the Windows build's tests under Wine (with Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES $WINDOWS_PACKAGES $FUZZ_PACKAGES

JOBS=$(nproc)
summary=()
total=0

ctest_count() {  # the number of tests of the last ctest run in a build directory
  sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -1
}

run_ctest() {  # name, build dir, extra ctest args...
  local name=$1 dir=$2
  shift 2
  local log="$dir/ctest-output.txt"
  if ! (cd "$dir" && ctest --output-on-failure -j "$JOBS" "$@") >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "FAILED: $name tests (full output in $log)"
    exit 1
  fi
  grep -E "tests passed|Total Test time" "$log"
}

echo "== Native build (g++) =="
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$JOBS"
run_ctest native build/native
n=$(ctest_count build/native/ctest-output.txt)
summary+=("native (Linux, g++):               $n tests passed")
total=$((total + n))

echo "== Native build under AddressSanitizer and UndefinedBehaviorSanitizer =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPX_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest sanitizer build/asan
n=$(ctest_count build/asan/ctest-output.txt)
summary+=("native under ASan and UBSan:        $n tests passed")
total=$((total + n))

echo "== Windows build (i686-w64-mingw32), tests under Wine =="
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake >/dev/null
cmake --build build/win32 -j "$JOBS"
. scripts/wine-env.sh
trap wine_stop EXIT  # the Wine server of the prefix ends with make test, failed or not
wine_ready
# One Windows test program per CTest test: run one at a time under one Wine server.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "cd build/win32 && ctest --output-on-failure" \
  >build/win32/ctest-output.txt 2>&1 || {
  tail -n 80 build/win32/ctest-output.txt
  echo "FAILED: Windows tests under Wine (full output in build/win32/ctest-output.txt)"
  exit 1
}
grep -E "tests passed|Total Test time" build/win32/ctest-output.txt
programs=$(ctest_count build/win32/ctest-output.txt)
cases=$(grep -ho '\[  PASSED  \] [0-9]* test' build/win32/Testing/Temporary/LastTest.log |
  awk '{s += $4} END {print s + 0}')
others=$(grep -ho '^[a-z_]*: [0-9]* passed, 0 failed' build/win32/Testing/Temporary/LastTest.log |
  awk '{s += $2} END {print s + 0}')
n=$((cases + others))
summary+=("Windows (32-bit, under Wine):       $n tests passed in $programs programs")
total=$((total + n))
wine_stop

echo "== Short fuzz pass of the index and table readers (libFuzzer, 20 s each) =="
make -s build/fuzz/cdx_fuzz build/fuzz/dbf_fuzz >/dev/null
for target in cdx dbf; do
  corpus=build/fuzz/corpus-$target
  [ "$target" = cdx ] && corpus=build/fuzz/corpus
  mkdir -p "$corpus"
  if ! build/fuzz/${target}_fuzz -max_total_time=20 -rss_limit_mb=1024 -artifact_prefix=build/fuzz/ \
    "$corpus" fuzz/corpus/$target >build/fuzz/short-run-$target.txt 2>&1; then
    tail -n 40 build/fuzz/short-run-$target.txt
    echo "FAILED: fuzz pass of the $target reader (full output in build/fuzz/short-run-$target.txt)"
    exit 1
  fi
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' build/fuzz/short-run-$target.txt)
  summary+=("fuzz pass of the $target reader:       ${runs:-0} inputs, no failure")
done

echo "== Short fuzz pass of the updater's command-line reader (libFuzzer, 10 s) =="
make -s build/fuzz/upvesk_cmdline_fuzz >/dev/null
mkdir -p build/fuzz/corpus-upvesk
if ! build/fuzz/upvesk_cmdline_fuzz -max_total_time=10 -max_len=512 -rss_limit_mb=1024 \
  build/fuzz/corpus-upvesk fuzz/corpus/upvesk_cmdline >build/fuzz/upvesk-short-run.txt 2>&1; then
  tail -n 40 build/fuzz/upvesk-short-run.txt
  echo "FAILED: fuzz pass (full output in build/fuzz/upvesk-short-run.txt)"
  exit 1
fi
runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' build/fuzz/upvesk-short-run.txt)
summary+=("fuzz pass of upvesk's command line: ${runs:-0} inputs, no failure")

echo
echo "== Summary =="
printf '  %s\n' "${summary[@]}"
echo "$total passed, 0 failed"
