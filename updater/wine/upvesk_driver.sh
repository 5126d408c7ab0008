#!/bin/bash
# The real upvesk.exe under Wine (run under Xvfb), driven from outside as an operator
# would: each run gets a main installation directory (holding a copy of upvesk.exe and the
# release's files) and a local program directory; the dialog is found and read by
# upvesk_probe, its buttons are pressed with the mouse through xdotool, and a screenshot of
# each state is kept in the artefact directory. Then the files and upvesk.log are checked.
#
#   upvesk_driver.sh <upvesk.exe> <upvesk_probe.exe> <artefact dir> <work dir>
set -u -o pipefail
upvesk="$(realpath "$1")"; probe="$(realpath "$2")"; art="$(realpath -m "$3")"; runs="$(realpath -m "$4")"
src="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$src/build/wineprefix}"
. "$src/scripts/wine-env.sh"
wine_ready
# No window manager runs under Xvfb: Wine draws the frame and the caption bar of
# upvesk.exe's windows itself, so that the screenshots show the caption.
wine reg add 'HKCU\Software\Wine\AppDefaults\upvesk.exe\X11 Driver' /v Decorated /t REG_SZ \
  /d N /f >/dev/null 2>&1
mkdir -p "$art"
rm -rf "$runs"
mkdir -p "$runs"

passed=0; failed=0; run=""
ok() { passed=$((passed + 1)); }
bad() { failed=$((failed + 1)); echo "FAIL [$run]: $*"; }
# expect <what> <got> <wanted>
expect() {
  if [ "$2" == "$3" ]; then ok; else bad "$1: got '$2', wanted '$3'"; fi
}

winpath() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
probe() { wine "$probe" "$@" 2>/dev/null | tr -d '\r'; }
field() { sed -n "s/^$1=//p" <<<"$2"; }

# new_run <name>: the directories of a run, with the program in the main directory.
new_run() {
  run="$1"
  dir="$runs/$1"; main="$dir/main"; loc="$dir/loc"
  mkdir -p "$main" "$loc"
  cp "$upvesk" "$main/upvesk.exe"
  mainw="$(winpath "$main")\\"; locw="$(winpath "$loc")\\"
  mainlower="${mainw,,}"
  echo "== $run"
}

# start <parameter text>: starts upvesk.exe as the host does, with the command line
# '<path of upvesk.exe> <parameter text>'; pid is the starter, which ends with it.
start() {
  (cd "$dir" && exec wine "$probe" launch "${mainw}upvesk.exe" "$1" >"$dir/wine-output.txt" 2>&1) &
  pid=$!
}

# ends <seconds>: the program ends by itself within this time.
ends() {
  local t
  for t in $(seq 1 $(($1 * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; ok; return 0; }
    sleep 0.1
  done
  bad "the program did not end in $1 s"
  kill "$pid" 2>/dev/null
  return 1
}

# over: the run is over; a program still running (its dialog never came) is stopped.
over() {
  if kill -0 "$pid" 2>/dev/null; then
    bad "the program is still running"
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
}

# state <caption> [<NO caption>]: waits for the dialog (and its NO button) and reads it.
# wait_s: how long, 180 s unless said otherwise; quiet: no failure reported.
state() {
  st=$(probe wait "$1" "${wait_s:-180}" ${2:+"$2"})
  if [ $? -ne 0 ]; then
    [ -n "${quiet:-}" ] || bad "$st"
    return 1
  fi
}

# finish <caption>: presses SI and waits for the Finished state (NO reading OK). A click
# that the window did not take yet is given again: SI is disabled once the pass starts.
finish() {
  local si try
  si=$(field rect_si "$st")
  for try in 1 2 3 4; do
    press "$si"
    wait_s=45 quiet=1 state "$1" OK && return 0
  done
  state "$1" OK
}

# leave: presses NO (whatever its caption) and checks that the program ends.
leave() {
  local no try t
  no=$(field rect_no "$st")
  for try in 1 2 3 4; do
    press "$no"
    for t in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || { wait "$pid"; ok; return 0; }
      sleep 0.1
    done
  done
  bad "the program did not end on its NO button"
  kill "$pid" 2>/dev/null
}

# press <rect line>: a mouse click in the middle of a control.
press() {
  local l t r b
  read -r l t r b <<<"$1"
  xdotool mousemove --sync $(((l + r) / 2)) $(((t + b) / 2)) click 1
}

# shot <name>: the dialog as the screen shows it, once it has been painted.
shot() {
  local l t r b w h
  read -r l t r b <<<"$(field rect "$st")"
  w=$((r - l)); h=$((b - t))
  sleep 0.5  # the window is there: give its first paint a moment
  import -window root -crop "${w}x${h}+${l}+${t}" +repage "$art/upvesk_$1.png" 2>/dev/null ||
    bad "no screenshot $1"
  [ -s "$art/upvesk_$1.png" ] && echo "   screenshot $art/upvesk_$1.png"
}

# logtexts: the lines of upvesk.log without their date and time prefix; a line without
# the prefix of today's date, or without CR LF, is reported.
logtexts() {
  [ -f "$main/upvesk.log" ] || return 0
  python3 - "$main/upvesk.log" <<'EOF'
import datetime, re, sys
data = open(sys.argv[1], 'rb').read()
days = [datetime.date.today(), datetime.date.today() - datetime.timedelta(days=1)]
parts = data.split(b'\r\n')
if parts[-1] != b'':
    print('BAD: the log does not end in CR LF')
for line in parts[:-1]:
    m = re.match(rb'\[(\d\d)([/.-])(\d\d)\2(\d{4})-(\d\d):(\d\d):(\d\d)\] - ', line)
    good = m and any(int(m[4]) == d.year and sorted((int(m[1]), int(m[3]))) ==
                     sorted((d.day, d.month)) for d in days) and int(m[5]) < 24
    if not good or b'\r' in line or b'\n' in line:
        print('BAD: ' + line.decode('latin-1'))
    else:
        print(line[m.end():].decode('latin-1'))
EOF
}

# The texts of the dialog, as the probe prints them (CR as \r, "à" as \xE0).
question='Il programma avvier\xE0 un aggiornamento automatico,\r\rAvvia l'"'"' aggiornamento ?'
done_ok='Aggiornamento concluso regolarmente.\r\rRiavviare il programma.'
done_errors='Aggiornamento concluso con errori.\r\rContattare il centro di assistenza.'

# ---------------------------------------------------------------------------------------
run=template
echo "== $run"
expected_template='dialog version=1 signature=FFFF help=0 exstyle=00000000 style=80C000C4
dialog at=17,28 size=263x146 menu=[] class=[] caption=[AGGIORNAMENTO PROGRAMMA]
font points=8 weight=0 italic=0 charset=1 face=[MS Shell Dlg]
control id=100 class=[#130] style=50000001 exstyle=00000000 help=0 at=20,11 size=228x81 text=[Fixed Text]
control id=101 class=[#128] style=50010000 exstyle=00000000 help=0 at=56,125 size=55x14 text=[SI]
control id=102 class=[#128] style=50010000 exstyle=00000000 help=0 at=156,125 size=55x14 text=[NO]
control id=103 class=[msctls_progress32] style=50000001 exstyle=00000000 help=0 at=16,99 size=232x12 text=[]
manifest common-controls-6=1'
# (A class given by name may be stored in capitals: window class names do not depend on case.)
expect "the dialog template and the manifest" \
  "$(probe template "$(winpath "$upvesk")" | sed 's/class=\[MSCTLS_PROGRESS32\]/class=[msctls_progress32]/')" \
  "$expected_template"

# ---------------------------------------------------------------------------------------
new_run offer_copy
head -c 3000000 /dev/urandom >"$main/vesk.exe"
printf 'new library' >"$main/PelMarx.DLL"
printf 'old program' >"$loc/vesk.exe"
printf 'kept' >"$loc/other.dbf"
start "${locw}*140301*140722*t1*t2"
if state "AGGIORNAMENTO #140722"; then
  expect "Offer: text" "$(field ft1 "$st")" "$question"
  expect "Offer: SI" "$(field si "$st")" "1 SI"
  expect "Offer: NO" "$(field no "$st")" "1 NO"
  expect "Offer: smooth progress bar" "$(field pbar "$st" | sed 's/ .* style / style /')" \
    "msctls_progress32 style 50000001"
  expect "Offer: no close box" "$(( 0x$(field style "$st") & 0x00080000 ))" "0"
  expect "Offer: nothing logged yet" "$(logtexts)" ""
  shot offer
  if finish "AGGIORNAMENTO #140722"; then
    expect "Finished: verdict" "$(field ft1 "$st")" "$done_ok"
    expect "Finished: SI stays disabled" "$(field si "$st")" "0 SI"
    expect "Finished: NO became OK" "$(field no "$st")" "1 OK"
    expect "Finished: the bar is full (position, range)" "$(field pbar "$st" | cut -d' ' -f2-4)" \
      "3 1 3"
    shot finished
    expect "files of the local directory" "$(cd "$loc" && ls)" "$(printf 'PelMarx.DLL\nother.dbf\nvesk.exe')"
    cmp -s "$main/vesk.exe" "$loc/vesk.exe" && ok || bad "vesk.exe is not the new one"
    expect "PelMarx.DLL" "$(cat "$loc/PelMarx.DLL")" "new library"
    expect "other.dbf" "$(cat "$loc/other.dbf")" "kept"
    expect "the log" "$(logtexts)" "140722 [t1:t2] - OK"
    leave
  fi
fi
over

# ---------------------------------------------------------------------------------------
new_run not_due
printf 'new program' >"$main/vesk.exe"
printf 'old program' >"$loc/vesk.exe"
start "${locw}*140722*140722*t1*t2"
if state "E R R O R E"; then
  # The not-due line is written before the dialog shows.
  expect "the log" "$(logtexts)" \
    "140722 [t1:t2] stop - Loc: ${locw}, Main:${mainlower}, Lic:140722, Old:140722"
  expect "Not due: text" "$(field ft1 "$st")" "Parametri non corretti !"
  expect "Not due: SI" "$(field si "$st")" "0 SI"
  expect "Not due: NO" "$(field no "$st")" "1 Abbandona"
  shot not_due
  leave
fi
over
expect "nothing copied" "$(cat "$loc/vesk.exe")" "old program"

# ---------------------------------------------------------------------------------------
new_run missing_files
# Release 110610: the twenty files of its row, three of them in the main directory.
for f in vesk.exe rp05.dbf rp18.dbf; do printf 'new %s' "$f" >"$main/$f"; done
printf 'only here' >"$loc/pelmarx.dll"
start "${locw}*0*110610*ta*tb"
if state "AGGIORNAMENTO #110610"; then
  if finish "AGGIORNAMENTO #110610"; then
    expect "verdict" "$(field ft1 "$st")" "$done_errors"
    expect "the bar is full (position, range)" "$(field pbar "$st" | cut -d' ' -f2-4)" "21 1 21"
    shot finished_errors
    wanted=""
    for f in pelmarx.dll rp01.dbf rp02.dbf rp03.dbf rp04.dbf rp06.dbf rp07.dbf rp08.dbf \
      rp09.dbf rp10.dbf rp11.dbf rp12.dbf rp13.dbf rp14.dbf rp15.dbf rp16.dbf rp17.dbf; do
      wanted+="110608 [ta:tb] mancante: $f"$'\n'
    done
    expect "the log" "$(logtexts)" "${wanted%$'\n'}"
    expect "a file missing in main stays" "$(cat "$loc/pelmarx.dll")" "only here"
    expect "the files present are copied" "$(cat "$loc/vesk.exe" "$loc/rp05.dbf" "$loc/rp18.dbf")" \
      "new vesk.exenew rp05.dbfnew rp18.dbf"
    leave
  fi
fi
over

# ---------------------------------------------------------------------------------------
new_run target_held
printf 'new program' >"$main/vesk.exe"
printf 'new library' >"$main/PelMarx.DLL"
printf 'old program' >"$loc/vesk.exe"
printf 'old library' >"$loc/PelMarx.DLL"
# Another program holds vesk.exe open without sharing.
wine "$probe" hold "${locw}vesk.exe" "$(winpath "$dir")\\held" "$(winpath "$dir")\\release" 600 \
  >"$dir/holder.txt" 2>&1 &
holder=$!
for t in $(seq 1 1800); do [ -f "$dir/held" ] && break; sleep 0.1; done
if [ ! -f "$dir/held" ]; then
  bad "the holder did not open the file: $(cat "$dir/holder.txt")"
else
  start "${locw}*140301*140722*t1*t2"
  if state "AGGIORNAMENTO #140722"; then
    if finish "AGGIORNAMENTO #140722"; then
      expect "verdict" "$(field ft1 "$st")" "$done_errors"
      expect "the log" "$(logtexts)" "140722 [t1:t2] non copiato: vesk.exe"
      expect "the held target is intact" "$(cat "$loc/vesk.exe")" "old program"
      expect "the other file is copied" "$(cat "$loc/PelMarx.DLL")" "new library"
      expect "no temporary file left" "$(cd "$loc" && ls)" "$(printf 'PelMarx.DLL\nvesk.exe')"
      leave
    fi
  fi
  over
fi
touch "$dir/release"
wait "$holder"

# ---------------------------------------------------------------------------------------
new_run read_only
# A read-only release file whose target is a directory: its temporary copy is read-only
# too, and must not stay behind; nor may a read-only temporary file of an earlier run stop
# the copy of its file.
printf 'new program' >"$main/vesk.exe"
chmod a-w "$main/vesk.exe"
printf 'new library' >"$main/PelMarx.DLL"
mkdir "$loc/vesk.exe"
printf 'old library' >"$loc/PelMarx.DLL"
printf 'half a copy' >"$loc/PelMarx.DLL.upvesk-new"
chmod a-w "$loc/PelMarx.DLL.upvesk-new"
start "${locw}*140301*140722*t1*t2"
if state "AGGIORNAMENTO #140722"; then
  if finish "AGGIORNAMENTO #140722"; then
    expect "verdict" "$(field ft1 "$st")" "$done_errors"
    expect "the log" "$(logtexts)" "140722 [t1:t2] non copiato: vesk.exe"
    expect "the library is copied" "$(cat "$loc/PelMarx.DLL")" "new library"
    expect "no temporary file left" "$(cd "$loc" && ls)" "$(printf 'PelMarx.DLL\nvesk.exe')"
    leave
  fi
fi
over
chmod -R u+w "$main" "$loc"

# ---------------------------------------------------------------------------------------
new_run click_during_copy
# The operator clicks the disabled NO while a large file is copied: the click must not
# end the program once the pass is over and NO has become OK.
head -c 800000000 /dev/zero >"$main/vesk.exe"
printf 'new library' >"$main/PelMarx.DLL"
printf 'old program' >"$loc/vesk.exe"
start "${locw}*140301*140722*t1*t2"
if state "AGGIORNAMENTO #140722"; then
  no=$(field rect_no "$st")
  press "$(field rect_si "$st")"
  # The copy has begun when its temporary file is there (the window, busy copying, does
  # not answer meanwhile).
  for t in $(seq 1 600); do [ -e "$loc/vesk.exe.upvesk-new" ] && break; sleep 0.02; done
  if [ ! -e "$loc/vesk.exe.upvesk-new" ]; then
    bad "the copy did not begin"
  else
    press "$no"
    if state "AGGIORNAMENTO #140722" OK; then
      expect "verdict" "$(field ft1 "$st")" "$done_ok"
      expect "the log" "$(logtexts)" "140722 [t1:t2] - OK"
      sleep 3
      if kill -0 "$pid" 2>/dev/null; then
        ok
        quiet=1 state "AGGIORNAMENTO #140722" OK && ok || bad "the verdict is no longer shown"
        leave
      else
        bad "the click on the disabled NO ended the program after the pass"
      fi
    fi
  fi
fi
over
rm -f "$main/vesk.exe" "$loc/vesk.exe"

# ---------------------------------------------------------------------------------------
new_run no_in_offer
printf 'new program' >"$main/vesk.exe"
printf 'old program' >"$loc/vesk.exe"
start "${locw}*140301*140722*t1*t2"
if state "AGGIORNAMENTO #140722"; then
  leave
fi
over
expect "nothing copied" "$(cat "$loc/vesk.exe")" "old program"
expect "nothing logged" "$(ls "$main")" "$(printf 'upvesk.exe\nvesk.exe')"

# ---------------------------------------------------------------------------------------
new_run wrong_parameters
# An empty local directory field: no dialog, one line in the log, the program ends by itself.
start "*1*2*a*b"
ends 120
expect "the log" "$(logtexts)" "2 [a:b] parametri - Loc: , Main:${mainlower}, Lic:2, Old:1"

echo "upvesk_wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
