# shellcheck shell=bash
# Builds with their output in a log (sourced): `build_logged LABEL LOG COMMAND...` says what
# it builds and where the log is, shows the build's progress every tenth of the way, and on a
# failure shows the last 40 lines of the log and its path, then exits with 1.
build_logged() {
  local label="$1" log="$2"
  shift 2
  mkdir -p "$(dirname "$log")"
  echo "$label (output in $log) ..."
  # Ninja's "[n/m]" lines, one every tenth of the way, cut to 100 characters. The command's
  # own status is kept aside (in an && || list, which the caller's errexit leaves alone).
  { "$@" 2>&1 && echo 0 >"$log.status" || echo $? >"$log.status"; } | tee "$log" | awk '
      $1 ~ /^\[[0-9]+\/[0-9]+\]$/ {
        split(substr($1, 2, length($1) - 2), a, "/")
        step = int(a[1] * 10 / a[2])
        if (step != last) { last = step; print "  " substr($0, 1, 100); fflush() }
      }'
  local status
  status="$(cat "$log.status" 2>/dev/null || echo 1)"
  rm -f "$log.status"
  if [ "$status" != 0 ]; then
    echo "FAILED: $label; the last 40 lines of its output:"
    tail -n 40 "$log"
    echo "FAILED: $label (exit status $status; full output in $log)"
    exit 1
  fi
}
