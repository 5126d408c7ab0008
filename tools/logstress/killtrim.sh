#!/bin/bash
# A trim killed at each of its steps: what it leaves must be whole lines with every kept
# line, nothing that blocks the next writer or trim, no file beside the log. Usage:
# killtrim.sh <logstress program> <work dir> [launcher].
set -u
prog="$1"; dir="$2"; launcher="${3:-}"
. "$(dirname "$0")/../../scripts/launcher.sh"
failed=0
for step in locked read gated written truncated; do
  rm -rf "$dir"; mkdir -p "$dir"
  d="$(win "$dir")"
  $launcher "$prog" trimdie "$d" "$step"
  rc=$?
  if [ "$rc" != 9 ]; then echo "killed at $step: the trim did not die there (exit $rc)"; failed=1; continue; fi
  echo -n "killed at $step: "
  $launcher "$prog" killcheck "$d" || failed=1
done
exit $failed
