#!/usr/bin/env bash
# The update step of make demo: a main installation directory with release 140722 and the
# updater beside it, a workstation's local directory at release 140301; the updater is
# started as the host starts it, the operator answers SI and then OK (answers given in
# advance to the terminal front-end). Then the same start again, now that nothing is due.
#   updater/demo.sh <directory of the native programs> <work directory>
set -euo pipefail
bin="$1"; work="$2"
main="$work/main/"; loc="$work/postazione/"
rm -rf "$work"
mkdir -p "$main" "$loc"
cp "$bin/upvesk" "$main"
printf 'vesk release 140722\n' >"$main/vesk.exe"
printf 'pelmarx release 140722\n' >"$main/PelMarx.DLL"
printf 'vesk release 140301\n' >"$loc/vesk.exe"
printf 'pelmarx release 140301\n' >"$loc/PelMarx.DLL"
printf 'customer table\n' >"$loc/anagrafi.dbf"

show() {  # the files of a directory with their first line
  local f
  for f in "$1"*; do printf '    %-12s %s\n' "$(basename "$f")" "$(head -n 1 "$f" | tr -cd '[:print:]')"; done
}
echo "  main installation directory $main (release 140722):"
show "$main" | grep -v upvesk
echo "  local directory of the workstation $loc before:"
show "$loc"

echo
echo "  \$ upvesk '${loc}*140301*140722*postazione2*vesk'   (answers: SI, then OK)"
PX_DIALOG_ANSWERS="SI,OK" "$main/upvesk" "${loc}*140301*140722*postazione2*vesk" </dev/null |
  sed 's/^/    | /'
echo
echo "  local directory after:"
show "$loc"

echo
echo "  Started again for the same release, the update is not due (answer: Abbandona):"
PX_DIALOG_ANSWERS="Abbandona" "$main/upvesk" "${loc}*140722*140722*postazione2*vesk" </dev/null |
  sed 's/^/    | /'
echo
echo "  upvesk.log in the main directory:"
sed 's/\r$//; s/^/    /' "$main/upvesk.log"
