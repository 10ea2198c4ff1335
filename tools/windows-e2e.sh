#!/usr/bin/env bash
# keymill-cli.exe under Wine against a Tessarin installed where a Windows
# installer puts it (C:\Program Files (x86)\Tessarin, its data in the user's
# AppData\Roaming\Tessarin), and the Linux keymill-cli against the same
# installation in a plain folder: from the same input file both must install
# the same PAD (bytes and identifier) and a vel.phr with the same identifier
# and check value, and sha256, analyze, pad-id and check-value must print the
# same. Needs WINEPREFIX prepared (tools/windows.sh does that).
#   bash tools/windows-e2e.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/windows-script-start.sh"
exe="$win_build/app/keymill-cli.exe"
cli="$linux_build/app/keymill-cli"
sandboxer="$linux_build/tools/keymill-sandbox"
sample="$linux_build/tools/keymill-sample-media"

work=$(mktemp -d)
wine_host="$WINEPREFIX/drive_c/Program Files (x86)/Tessarin"
wine_user=$(ls "$WINEPREFIX/drive_c/users" | grep -v '^Public$' | head -n 1)
wine_data="$WINEPREFIX/drive_c/users/$wine_user/AppData/Roaming/Tessarin"
cleanup() { rm -rf "$work" "$wine_host" "$wine_data"; }
trap cleanup EXIT
rm -rf "$wine_host" "$wine_data"

# The same installation twice; under Program Files its data lives in AppData.
"$sandboxer" --no-programs "$work/Tessarin" >/dev/null
mkdir -p "$wine_host" "$wine_data"
cp "$work/Tessarin/vel.exe" "$wine_host/"
cp "$work/Tessarin/vel.ini" "$work/Tessarin/PAD" "$work/Tessarin/vel.phr" "$wine_data/"
# The input: a recording with a non-ASCII name, prepared as a multimedia file.
input="$work/Aufnahme-Ä€.wav"
"$sample" "$input" >/dev/null
win_input="Z:$(printf '%s' "$input" | tr / '\\')"
passphrase="correct horse battery staple"

printf '%s\n' "$passphrase" |
  "$cli" generate --program-dir "$work/Tessarin" --variant 2 --file "$input" --yes \
    --passphrase-stdin >"$work/linux.log" 2>&1
printf '%s\n' "$passphrase" |
  "${wine[@]}" "$exe" generate --program-dir 'C:\Program Files (x86)\Tessarin' --variant 2 \
    --file "$win_input" --yes --passphrase-stdin >"$work/windows.log" 2>&1 ||
  { cat "$work/windows.log"; exit 1; }

failed=0
same() {  # what linux-output windows-output
  if [ "$2" == "$3" ]; then
    echo "same $1: $2" | head -n 1
  else
    echo "DIFFERENT $1:"; echo "  Linux:   $2"; echo "  Windows: $3"; failed=1
  fi
}
strip_cr() { tr -d '\r'; }
pad_l="$work/Tessarin/PAD"
pad_w="$wine_data/PAD"
win_pad='C:\users\'"$wine_user"'\AppData\Roaming\Tessarin\PAD'
win_phr='C:\users\'"$wine_user"'\AppData\Roaming\Tessarin\vel.phr'
if cmp -s "$pad_l" "$pad_w"; then echo "same PAD bytes ($(stat -c %s "$pad_w") bytes)"; else
  echo "DIFFERENT PAD bytes"; failed=1; fi
same "PAD id" "$("$cli" pad-id "$pad_l")" "$("${wine[@]}" "$exe" pad-id "$win_pad" | strip_cr)"
same "vel.phr" "$("$cli" phr "$work/Tessarin/vel.phr")" \
  "$("${wine[@]}" "$exe" phr "$win_phr" | strip_cr)"
same "check value" "$(printf '%s\n' "$passphrase" | "$cli" check-value "$pad_l")" \
  "$(printf '%s\n' "$passphrase" | "${wine[@]}" "$exe" check-value "$win_pad" | strip_cr)"
same "analyze" "$("$cli" analyze "$pad_l")" "$("${wine[@]}" "$exe" analyze "$win_pad" | strip_cr)"
same "sha256" "$("$cli" sha256 "$pad_l" | cut -d' ' -f1)" \
  "$("${wine[@]}" "$exe" sha256 "$win_pad" | strip_cr | cut -d' ' -f1)"
same "sha256 of the input" "$("$cli" sha256 "$input" | cut -d' ' -f1)" \
  "$("${wine[@]}" "$exe" sha256 "$win_input" | strip_cr | cut -d' ' -f1)"
# The hardware generator: the simulator on a pseudo-terminal, which Wine
# offers as COM5 through a link in the prefix's dosdevices folder.
sim="$linux_build/tools/keymill-generator-sim"
if [ -x "$sim" ]; then
  serial_bytes() {  # output-file link-or-empty -> runs one acquire, on Linux or under Wine
    local out=$1 link=$2 device
    coproc SIM { exec "$sim" --seed 7 --baud 0 ${link:+--link "$link"} 2>/dev/null; }
    read -r device <&"${SIM[0]}"
    if [ -n "$link" ]; then
      "${wine[@]}" "$exe" acquire --port COM5 --size 65536 -o "Z:$(printf '%s' "$out" | tr / '\\')" \
        >"$out.log" 2>&1 || cat "$out.log"
    else
      "$cli" acquire --port "$device" --size 65536 -o "$out" >"$out.log" 2>&1 || cat "$out.log"
    fi
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  }
  rm -f "$WINEPREFIX/dosdevices/com5"
  serial_bytes "$work/serial-linux.bin" ""
  serial_bytes "$work/serial-windows.bin" "$WINEPREFIX/dosdevices/com5"
  # The same generator through the wizard's window: the port list offers COM5
  # (named in KEYMILL_PORTS, as a pseudo-terminal answers no modem status), and
  # a whole generation runs from it.
  wizard_tests="$win_build/tests/test_win32_wizard.exe"
  if [ -f "$wizard_tests" ]; then
    coproc SIM { exec "$sim" --baud 0 --link "$WINEPREFIX/dosdevices/com5" 2>/dev/null; }
    read -r device <&"${SIM[0]}"
    if KEYMILL_PORTS=COM5 KEYMILL_TEST_GENERATOR_PORT=COM5 "${wine[@]}" "$wizard_tests" \
         --gtest_filter='*GeneratorOnAComPort' >"$work/wizard-com5.log" 2>&1 &&
       grep -q '^\[       OK \]' "$work/wizard-com5.log"; then
      echo "a generation from the generator on COM5 through the wizard's window"
    else
      echo "FAILED: the wizard's generation from COM5"; cat "$work/wizard-com5.log"; failed=1
    fi
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  rm -f "$WINEPREFIX/dosdevices/com5"
  if [ -s "$work/serial-linux.bin" ] && cmp -s "$work/serial-linux.bin" "$work/serial-windows.bin"; then
    echo "same 65536 bytes from the generator on COM5 as on the Linux pseudo-terminal"
  else
    echo "DIFFERENT bytes from the generator on COM5"; failed=1
  fi
fi

if [ "$failed" -ne 0 ]; then
  echo "--- Linux generate:"; cat "$work/linux.log"
  echo "--- Windows generate:"; cat "$work/windows.log"
  exit 1
fi
echo "windows end-to-end: the same key material and the same output"
