# The Wine environment of the Windows tests: a prefix of our own inside the build tree,
# quiet, without the .NET and HTML engines (sourced).
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win32
wine_ready() {
  # The registry files are written lazily by the Wine server, so readiness is our own mark,
  # set once the first start-up has run to its end and the server has saved everything.
  if [ ! -f "$WINEPREFIX/.pelmarx-ready" ]; then
    echo "Preparing the Wine prefix in $WINEPREFIX ..."
    wineserver -k >/dev/null 2>&1 || true
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.pelmarx-ready"
  fi
  # Keep the server up between test programs, and start Wine's own services now, from a
  # process whose standard handles lead nowhere: services started by a test program would
  # inherit its output and keep the pipe of the test runner open after the test.
  wineserver -p >/dev/null 2>&1 || true
  wineboot >/dev/null 2>&1 </dev/null || true
}
wine_stop() {
  # Ends the Wine server of this prefix and every Wine process of it (Wine's own services
  # included), waiting at most 30 seconds for the server to go.
  wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
}
