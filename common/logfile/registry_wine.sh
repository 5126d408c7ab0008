#!/bin/bash
# The server log directory read from the real registry under Wine: the value deleted, an
# expandable value with %SystemRoot%, a plain directory, and a value that is no text.
# Usage: registry_wine.sh <logfile_test.exe>
set -u
prog="$1"
src="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$src/build/wineprefix}"
. "$src/scripts/wine-env.sh"
wine_ready
key='HKLM\SYSTEM\CurrentControlSet\Services\W3SVC\Parameters'
failed=0
check() {  # expected directory, then the reg arguments that set the value ("" deletes it)
  local expected="$1"; shift
  if [ $# -eq 0 ]; then
    wine reg delete "$key" /v LogFileDirectory /f >/dev/null 2>&1
  else
    wine reg add "$key" /v LogFileDirectory "$@" /f >/dev/null 2>&1
  fi
  if PX_EXPECT_SERVER_LOG_DIR="$expected" wine "$prog" \
      --gtest_filter=ServerLogDirectory.FromTheRealRegistry >/tmp/px-registry.$$ 2>&1 &&
      grep -q '\[  PASSED  \] 1 test' /tmp/px-registry.$$; then
    echo "ok: $expected"
  else
    echo "FAILED: expected $expected"; cat /tmp/px-registry.$$; failed=1
  fi
  rm -f /tmp/px-registry.$$
}
check 'C:\windows\system32\LogFiles'
check 'C:\windows\Logs\Web' /t REG_EXPAND_SZ /d '%SystemRoot%\Logs\Web'
check 'E:\weblogs' /t REG_SZ /d 'E:\weblogs'
check 'C:\windows\system32\LogFiles' /t REG_DWORD /d 7
wine reg delete "$key" /v LogFileDirectory /f >/dev/null 2>&1
[ "$failed" = 0 ] && echo "registry: 4 passed, 0 failed"
exit "$failed"
