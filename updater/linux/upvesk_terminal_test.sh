#!/bin/bash
# The Linux upvesk started as a program, with the terminal front-end answering in advance
# (PX_DIALOG_ANSWERS): what only a real start shows, the command line as the process
# receives it and the directories as the file system names them.
#
#   upvesk_terminal_test.sh <upvesk> <work dir>
set -u -o pipefail
upvesk="$(realpath "$1")"; work="$(realpath -m "$2")"
rm -rf "$work"
mkdir -p "$work"

passed=0; failed=0; run=""
expect() {  # expect <what> <got> <wanted>
  if [ "$2" == "$3" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAIL [$run] $1: got '$2', wanted '$3'"; fi
}
# The lines of upvesk.log in a directory without their date and time prefix.
logtexts() { [ -f "$1/upvesk.log" ] && sed 's/\r$//; s/^\[[^]]*\] - //' "$1/upvesk.log"; }

# new_run <name>: a main directory named with capitals, holding the program and release
# 140722, and a local directory whose name holds a blank.
new_run() {
  run="$1"; echo "== $run"
  main="$work/$1/Main Inst/"; loc="$work/$1/my loc/"
  mkdir -p "$main" "$loc"
  cp "$upvesk" "$main"
  printf 'new program' >"$main/vesk.exe"
  printf 'new library' >"$main/PelMarx.DLL"
  printf 'old program' >"$loc/vesk.exe"
}

# The local directory as one quoted argument, and cut in two at its blank: either way the
# parameter text is the arguments joined by one blank.
for how in quoted split; do
  new_run "$how"
  if [ "$how" == quoted ]; then
    PX_DIALOG_ANSWERS=SI,OK "$main/upvesk" "${loc}*140301*140722*t1*t2" </dev/null \
      >"$work/$how/out.txt" 2>"$work/$how/err.txt"
  else
    PX_DIALOG_ANSWERS=SI,OK "$main/upvesk" "${loc% loc/}" "loc/*140301*140722*t1*t2" </dev/null \
      >"$work/$how/out.txt" 2>"$work/$how/err.txt"
  fi
  expect "exit status" "$?" 0
  expect "vesk.exe" "$(cat "$loc/vesk.exe")" "new program"
  expect "PelMarx.DLL" "$(cat "$loc/PelMarx.DLL" 2>&1)" "new library"
  expect "the log beside the program" "$(logtexts "$main")" "140722 [t1:t2] - OK"
  expect "nothing on stderr" "$(cat "$work/$how/err.txt")" ""
done

# A relative local directory without a slash: 'a' matches the file "afile" of the current
# directory, so the parameters are valid and the update is not due (no release to install).
new_run relative
mkdir -p "$work/relative/here"
printf 'x' >"$work/relative/here/afile"
(cd "$work/relative/here" && PX_DIALOG_ANSWERS=Abbandona "$main/upvesk" 'a*b*c' </dev/null \
  >"$work/relative/out.txt" 2>&1)
expect "exit status" "$?" 0
lower="$(printf '%s' "$main" | tr '[:upper:]' '[:lower:]')"
expect "the log" "$(logtexts "$main")" " [:c] stop - Loc: a, Main:${lower}, Lic:, Old:b"

echo "upvesk_terminal: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
