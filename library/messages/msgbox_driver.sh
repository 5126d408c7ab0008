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
wine "$prog" > "$out" 2>/dev/null & pid=$!
keys=(Return y n Return Return Return)
names=(warning warning2 conferma error stdmsg noacro)
for i in 0 1 2 3 4 5; do
  win=""
  for t in $(seq 1 300); do
    win=$(xdotool search --onlyvisible --class "#32770" 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  if [ -z "$win" ]; then echo "box ${names[$i]} did not appear"; kill "$pid"; exit 1; fi
  sleep 0.5
  import -window root "$art/msgbox_${names[$i]}.png" 2>/dev/null
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
  xdotool key --window "$win" "${keys[$i]}"
  for t in $(seq 1 100); do
    xdotool search --onlyvisible --class "#32770" 2>/dev/null | grep -qx "$win" || break
    sleep 0.1
  done
done
wait "$pid"
answers=$(tr -d '\r' < "$out")
echo "answers: $answers"
[ "$answers" = "         1 .T. .F.          1          1          1" ]
