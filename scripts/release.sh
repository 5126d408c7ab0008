#!/usr/bin/env bash
# make release: builds the Linux and the Windows deliverables without their tests and writes
# one versioned archive for each into build/release/:
#   pelmarx-<version>-win32.zip         and  pelmarx-<version>-linux-x86_64.tar.gz
# Each holds the install tree (bin/, lib/, include/, share/doc/pelmarx/), with the library and
# the updater stripped and their debug information in a separate file beside them (.debug,
# found by debuggers through the GNU debug link), the tools stripped; the integrator's
# README.md, LICENSE and CHANGELOG.md at the top, and SHA256SUMS of every file.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# shellcheck disable=SC2086
bash scripts/ensure-packages.sh $NATIVE_PACKAGES $WINDOWS_PACKAGES $RELEASE_PACKAGES

version=$(sed -n 's/^project(pelmarx VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project version in CMakeLists.txt"; exit 1; }
out=build/release
mkdir -p "$out"
JOBS=2

# stage <build dir> <stage dir> <tool prefix> <library file> <updater file> <tools...>
stage() {
  local build=$1 dir=$2 tp=$3 lib=$4 upd=$5
  shift 5
  rm -rf "$dir"
  cmake --install "$build" --prefix "$dir" >/dev/null
  for f in "$lib" "$upd"; do  # debug information apart, linked from the stripped file
    "${tp}objcopy" --only-keep-debug "$dir/$f" "$dir/$f.debug"
    "${tp}strip" --strip-debug --strip-unneeded "$dir/$f"
    (cd "$(dirname "$dir/$f")" && "${tp}objcopy" --add-gnu-debuglink="$(basename "$f").debug" \
      "$(basename "$f")")
  done
  for f in "$@"; do "${tp}strip" --strip-all "$dir/$f"; done
  cp docs/release-README.md "$dir/README.md"
  cp LICENSE CHANGELOG.md "$dir/"
  (cd "$dir" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
    xargs -d '\n' sha256sum >SHA256SUMS)
}

echo "== pelmarx $version: Linux build =="
cmake -S . -B build/release-linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPX_TESTS=OFF \
  >/dev/null
cmake --build build/release-linux -j "$JOBS"
linux=pelmarx-$version-linux-x86_64
stage build/release-linux "$out/$linux" "" lib/libpelmarx.so bin/upvesk bin/pxdata bin/hostsim
rm -f "$out/$linux.tar.gz"
tar -C "$out" --owner=0 --group=0 -czf "$out/$linux.tar.gz" "$linux"

echo "== pelmarx $version: Windows build (i686-w64-mingw32) =="
cmake -S . -B build/release-win32 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPX_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake >/dev/null
cmake --build build/release-win32 -j "$JOBS"
win=pelmarx-$version-win32
stage build/release-win32 "$out/$win" i686-w64-mingw32- bin/pelmarx.dll bin/upvesk.exe \
  bin/pxdata.exe bin/hostsim.exe
rm -f "$out/$win.zip"
(cd "$out" && zip -qr9 "$win.zip" "$win")

# The DLL's size and version resource, checked before the archive is called done.
size=$(stat -c %s "$out/$win/bin/pelmarx.dll")
[ "$size" -lt 2000000 ] || { echo "pelmarx.dll is $size bytes, over 2 MB"; exit 1; }
python3 tests/check_version_resource.py --file "$out/$win/bin/pelmarx.dll" --version "$version" \
  --original pelmarx.dll
python3 tests/check_version_resource.py --file "$out/$win/bin/upvesk.exe" --version "$version" \
  --original upvesk.exe

echo
echo "== Archives =="
for a in "$out/$win.zip" "$out/$linux.tar.gz"; do
  printf '  %s  %s bytes\n' "$a" "$(stat -c %s "$a")"
done
echo "  contents of $win:"
(cd "$out/$win" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | while read -r f; do
  printf '    %-45s %10s bytes\n' "$f" "$(stat -c %s "$f")"
done)
