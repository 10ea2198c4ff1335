#!/usr/bin/env bash
# Pictures of the Windows wizard for review, taken the way a new user meets
# it: under wine64 on a virtual 1280x900 X display with openbox, a sandbox
# Tessarin in C:\Program Files (x86)\Tessarin, Keymill installed by its setup
# program (clicked through), then one whole generation (Variant 2 from a
# random-number file) clicked through keymill.exe, then a Variant 1 from the
# generator simulator on COM5, in English and German.
# Every page (page 2 once per source), the security question, the file-mode
# menu, the file-open dialog, the passphrase dialog, the quality report and
# the installer's pages are saved as whole-screen pictures. Along the way it
# checks that a second keymill.exe brings the first to the front and ends.
# Not run in CI.
#   bash tools/windows-screenshots.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [OUT_DIR]
# Needs: build-windows with keymill.exe, keymill-setup.exe and
# keymill-wizard-click.exe, the Linux
# build's keymill-sandbox and keymill-generator-sim; Xvfb, openbox, xdotool, ImageMagick (import).
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: bash tools/windows-screenshots.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [OUT_DIR]" >&2
  exit 2
fi
win_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
out=${3:-./screenshots-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for tool in Xvfb openbox xdotool import; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
setup="$win_build/keymill-setup.exe"
[ -f "$setup" ] || { echo "missing $setup" >&2; exit 1; }

export PATH="/usr/lib/wine:$PATH"
export WINEPREFIX=${KEYMILL_SCREENSHOT_PREFIX:-$win_build/screenshot-prefix}
export WINEDEBUG=-all
# No Mono/Gecko questions, and no menu entries written into the Linux desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
work=$(mktemp -d)
display=:$((70 + RANDOM % 20))
Xvfb "$display" -screen 0 1280x900x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
openbox >/dev/null 2>&1 &
sleep 1

step=0
shot() {  # name
  sleep "${settle:-1.2}"
  step=$((step + 1))
  import -window root "$dir/$(printf '%02d' "$step")-$1.png"
}
# The newest shown top-level window with this exact title, made active.
activate() {  # title
  local wid
  wid=$(xdotool search --sync --onlyvisible --name "^$1\$" | tail -n 1)
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  sleep 0.3
}
# Presses wizard controls by their identifiers.
click() { wine64 "$win_build/tools/keymill-wizard-click.exe" "$@" </dev/null >/dev/null 2>&1 || echo "could not press $*"; }
# Keys to the active window, one at a time as typed.
keys() { xdotool key --delay 150 "$@"; }
# Waits until `count` windows titled "Keymill" are shown (the wizard and a
# modal window of it).
wait_count() {  # count
  for _ in $(seq 1 150); do
    [ "$(xdotool search --onlyvisible --name '^Keymill$' 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.2
  done
  echo "no modal window appeared"
}
wait_gone() {  # pid
  for _ in $(seq 1 600); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# Keymill speaks the language vel.ini names (0 German, 1 English); Wine's own
# texts (standard buttons, the file dialog) follow the locale, where the
# system has it.
"$linux_build/tools/keymill-sandbox" --no-programs --language 1 "$work/Tessarin-en" >/dev/null
"$linux_build/tools/keymill-sandbox" --no-programs --language 0 "$work/Tessarin-de" >/dev/null
head -c 3293184 /dev/urandom >"$work/random.bin"
win_random="Z:$(printf '%s' "$work/random.bin" | tr / '\\')"

unset LC_ALL LC_MESSAGES
for lang in ${KEYMILL_SCREENSHOT_LANGUAGES:-en de}; do
  dir="$out/$lang"
  rm -rf "${dir:?}"
  mkdir -p "$dir"
  step=0
  echo "== $lang"
  case $lang in
    de) export LANG=de_DE.UTF-8 ;;
    *) export LANG=en_US.UTF-8 ;;
  esac
  # A fresh prefix per language, so the system texts follow it too.
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wine64 wineboot --init </dev/null >/dev/null 2>&1
  host="$WINEPREFIX/drive_c/Program Files (x86)/Tessarin"
  user=$(ls "$WINEPREFIX/drive_c/users" | grep -v '^Public$' | head -n 1)
  data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Tessarin"
  mkdir -p "$host" "$data"
  cp "$work/Tessarin-$lang/vel.exe" "$host/"
  cp "$work/Tessarin-$lang/vel.ini" "$work/Tessarin-$lang/PAD" "$work/Tessarin-$lang/vel.phr" "$data/"

  # The installer, as a user runs it: it has found Tessarin's folder.
  wine64 "$setup" </dev/null >/dev/null 2>&1 &
  setup_pid=$!
  setup_window=$(xdotool search --sync --onlyvisible --name "Keymill.*" | head -n 1)
  shot setup-folder
  xdotool windowactivate --sync "$setup_window" key Return  # Install
  sleep 3
  shot setup-finished
  xdotool key Return  # Finish
  wait_gone "$setup_pid" || echo "the installer did not end"
  for f in keymill.exe keymill-cli.exe keymill-uninstall.exe; do
    [ -f "$host/$f" ] && echo "installed $f" || echo "MISSING $f"
  done

  wine64 'C:\Program Files (x86)\Tessarin\keymill.exe' </dev/null >/dev/null 2>&1 &
  keymill=$!
  activate Keymill
  shot page1-options

  # A second start brings the first to the front and ends.
  wid=$(xdotool getactivewindow)
  xdotool windowminimize --sync "$wid"
  sleep 1
  begin=$(date +%s%N)
  wine64 'C:\Program Files (x86)\Tessarin\keymill.exe' </dev/null >/dev/null 2>&1 || true
  took=$(( ($(date +%s%N) - begin) / 1000000 ))
  sleep 1
  if [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = Keymill ]; then
    echo "second start: ended after $took ms, the first wizard is in front again"
  else
    echo "second start: ended after $took ms, the first wizard is NOT in front"
  fi
  shot page1-after-second-start

  # The wizard's buttons are pressed as a click does (BM_CLICK); what the
  # system shows (message boxes, menu, file dialog) is answered by keyboard.
  click 1102 1303                            # Version 2, Next
  case $lang in de) question=Sicherheitsabfrage ;; *) question="Security question" ;; esac
  activate "$question"
  shot security-question
  keys y j                                   # Yes, in Wine's English or German
  shot page2-file
  click 1202                                 # Hardware
  shot page2-hardware
  click 1203                                 # Sound card
  shot page2-sound
  click 1201 1206                            # File, then Browse...
  settle=0.8 shot file-mode-menu
  keys Down Down Return                      # "Activate random number file"
  sleep 2
  shot file-open-dialog
  xdotool type --delay 30 "$win_random"
  keys Return
  shot page2-file-chosen
  click 1303                                 # Next: the file is read and assessed
  shot page3-summary
  click 1303                                 # Next: the transfer
  settle=0.3 shot page4-transfer
  wait_count 2                               # the first passphrase of a Variant 2 PAD
  activate Keymill
  shot passphrase
  xdotool type --delay 30 "correct horse battery"
  keys Tab
  xdotool type --delay 30 "correct horse battery"
  keys Return
  settle=4 shot page5-finished
  click 1323                                 # the quality report (its own title)
  shot quality-report
  activate Keymill
  keys Return
  sleep 1
  click 1303                                 # OK
  wait_gone "$keymill" && echo "keymill.exe ended after the final OK" || echo "keymill.exe still runs"
  cmp -s "$work/random.bin" "$data/PAD" && echo "the PAD is the random-number file" ||
    echo "the PAD is NOT the random-number file"
  kill "$keymill" 2>/dev/null || true

  # A second generation (Variant 1) from the generator simulator on a
  # pseudo-terminal that Wine offers as COM5; KEYMILL_PORTS names it, as a
  # pseudo-terminal answers no modem status.
  before=$(sha256sum <"$data/PAD")
  rm -f "$WINEPREFIX/dosdevices/com5"
  coproc SIM { exec "$linux_build/tools/keymill-generator-sim" --baud 2000000 \
                 --link "$WINEPREFIX/dosdevices/com5" 2>/dev/null; }
  read -r _ <&"${SIM[0]}"
  KEYMILL_PORTS=COM5 wine64 'C:\Program Files (x86)\Tessarin\keymill.exe' </dev/null >/dev/null 2>&1 &
  keymill=$!
  activate Keymill
  click 1303                                 # Variant 1, Next
  activate "$question"
  keys y j
  sleep 2                                    # the archive is checked and backed up
  click 1202 1207=COM5                       # Hardware, the port COM5
  shot page2-generator-com5
  click 1303                                 # Next: the handshake
  shot page3-summary-generator
  click 1303                                 # Next: the transfer
  settle=2 shot page4-transfer-generator
  settle=10 shot page5-finished-generator
  click 1303                                 # OK
  wait_gone "$keymill" && echo "keymill.exe ended after the generation from COM5" ||
    echo "keymill.exe still runs after the generation from COM5"
  [ "$(sha256sum <"$data/PAD")" != "$before" ] && echo "the PAD was renewed from COM5" ||
    echo "the PAD was NOT renewed from COM5"
  kill "$keymill" "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com5"
done
echo "pictures in $out"
