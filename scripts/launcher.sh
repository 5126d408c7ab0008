# The launcher of the test programs of the stress and contention scripts (sourced, with
# `launcher` set): "wine" for the Windows build, whose Wine environment is prepared here,
# or empty or "-" for a native program. Defines `win DIR`: the directory as the program
# sees it, with its trailing separator.
[ "${launcher:-}" = "-" ] && launcher=""
if [ -n "${launcher:-}" ]; then
  export WINEPREFIX="${WINEPREFIX:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wineprefix}"
  . "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
  wine_ready
fi
win() {
  if [ -n "$launcher" ]; then echo "$(winepath -w "$1" 2>/dev/null)\\"; else echo "$1/"; fi
}
