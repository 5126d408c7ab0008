#!/bin/bash
# Shows the six message boxes under Wine and answers each by a key press from outside:
# OK, Yes, No, OK, OK, OK. Keeps a screenshot of each box in the artefact directory.
set -u
prog="$1"; art="$2"
src="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$src/build/wineprefix}"
. "$src/scripts/wine-env.sh"
wine_ready
mkdir -p "$art"
out="$art/msgbox_answers.txt"
# The visible box of the given caption (a regular expression). Only the windows of the
# program count: Wine keeps a visible window of its own with an empty name.
find_box() {
  local w
  for w in $(xdotool search --onlyvisible --class '^msgbox_show\.exe$' 2>/dev/null); do
    if xdotool getwindowname "$w" 2>/dev/null | grep -qE "$1"; then echo "$w"; return; fi
  done
}
keys=(Return y n Return Return Return)
names=(warning warning2 conferma error stdmsg noacro)
caps=("^ATTENZIONE$" "^ATTENZIONE$" "^ATTENZIONE$" "^ATTENZIONE$" "^$" "^ATTENZIONE$")
# One run of the program with its six boxes answered. Answers 2 when the program ended
# without showing its first box (Wine could not make a window: every answer is -1), 1 on
# any other failure.
run_boxes() {
  wine "$prog" > "$out" 2>/dev/null & pid=$!
  for i in 0 1 2 3 4 5; do
    win=""
    # The first box waits for Wine's desktop to come up, which can take long on a busy machine.
    tries=300; [ "$i" = 0 ] && tries=1200
    for t in $(seq 1 "$tries"); do
      win=$(find_box "${caps[$i]}")
      [ -n "$win" ] && break
      if ! kill -0 "$pid" 2>/dev/null; then  # the program has ended: no box will come
        wait "$pid"
        echo "box ${names[$i]} did not appear; the program answered: $(head -n 1 "$out")"
        [ "$i" = 0 ] && return 2
        return 1
      fi
      sleep 0.1
    done
    if [ -z "$win" ]; then echo "box ${names[$i]} did not appear"; kill "$pid" 2>/dev/null; return 1; fi
    sleep 0.5
    import -window root "$art/msgbox_${names[$i]}.png" 2>/dev/null
    xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
    xdotool key --window "$win" "${keys[$i]}"
    for t in $(seq 1 100); do
      find_box "${caps[$i]}" | grep -qx "$win" || break
      sleep 0.1
    done
  done
  wait "$pid"
}
run_boxes; rc=$?
if [ "$rc" = 2 ]; then
  # Wine's desktop was not usable yet (seen once, right after the prefix was made): the
  # system's code never ran a box. One more run.
  echo "one more run"
  run_boxes; rc=$?
fi
[ "$rc" = 0 ] || exit 1
answers=$(head -n 1 "$out" | tr -d '\r')
echo "answers: $answers"
# The boxes as Windows showed them: caption, text (Windows-1252 read back in UTF-8) and buttons.
shown=$(tail -n +2 "$out" | tr -d '\r')
echo "$shown"
expected="[ATTENZIONE] Avviso: à è ù {OK}
[ATTENZIONE] Continuare? à è ù {YesNo}
[ATTENZIONE] Confermi? à è ù {YesNo}
[ATTENZIONE] Errore: à è ù {OK}
[] Informazione: à è ù {OK}
[ATTENZIONE] Installare 'Acrobat Reader' ! {OK}"
[ "$answers" = "         1 .T. .F.          1          1          1" ] || exit 1
[ "$shown" = "$expected" ] || { echo "the boxes' texts differ from:"; echo "$expected"; exit 1; }
