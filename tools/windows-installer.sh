#!/usr/bin/env bash
# keymill-setup.exe under Wine, silently, against a sandbox Tessarin in
# C:\Program Files (x86)\Tessarin: it finds that folder by itself, installs
# keymill.exe and keymill-cli.exe beside vel.exe with a Start-menu entry and an
# uninstall record; keymill.exe carries our version record; the uninstaller
# removes exactly that and leaves PAD, vel.phr and the archive alone. A folder
# without vel.exe is refused and left untouched. Needs WINEPREFIX prepared
# (tools/windows.sh does that).
#   bash tools/windows-installer.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/windows-script-start.sh"
setup="$win_build/keymill-setup.exe"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=$(sed -n 's/^project(Keymill VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")

host="$WINEPREFIX/drive_c/Program Files (x86)/Tessarin"
empty="$WINEPREFIX/drive_c/NoTessarin"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Keymill.lnk"
work=$(mktemp -d)
cleanup() { rm -rf "$work" "$host" "$empty"; }
trap cleanup EXIT
rm -rf "$host" "$empty"
failed=0
check() {  # description command...
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}

"$linux_build/tools/keymill-sandbox" --no-programs "$work/Tessarin" >/dev/null
mkdir -p "$host/archive/0123" "$empty"
cp "$work/Tessarin/vel.exe" "$work/Tessarin/PAD" "$work/Tessarin/vel.phr" "$host/"
echo "an archived PAD" >"$host/archive/0123/PAD"
(cd "$host" && sha256sum PAD vel.phr archive/0123/PAD) >"$work/user-files"

status=0
"${wine[@]}" "$setup" /S '/D=C:\NoTessarin' </dev/null >/dev/null 2>&1 || status=$?
check "a folder without vel.exe is refused (exit $status)" test "$status" -ne 0
check "nothing is written there" test -z "$(ls -A "$empty")"

"${wine[@]}" "$setup" /S </dev/null >/dev/null 2>&1
for f in keymill.exe keymill-cli.exe keymill-uninstall.exe; do
  check "$f installed beside vel.exe" test -f "$host/$f"
done
check "Start-menu entry" test -f "$menu"
record() { "${wine[@]}" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keymill' /v UninstallString >/dev/null 2>&1; }
check "uninstall record" record
info=$("${wine[@]}" "$host/keymill-cli.exe" version-info 'C:\Program Files (x86)\Tessarin\keymill.exe' 2>&1 | tr -d '\r' || true)
check "keymill.exe has our version record ($version)" \
  grep -q "ProductName.*Keymill" <<<"$info"
check "its file version is $version" grep -q "$version" <<<"$info"

"${wine[@]}" "$host/keymill-uninstall.exe" /S </dev/null >/dev/null 2>&1 || true
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 1 100); do
  [ -e "$host/keymill-uninstall.exe" ] || [ -e "$host/keymill.exe" ] || break
  sleep 0.2
done
for f in keymill.exe keymill-cli.exe keymill-uninstall.exe; do
  check "$f removed" test ! -e "$host/$f"
done
check "Start-menu entry removed" test ! -e "$menu"
no_record() { ! record; }
check "uninstall record removed" no_record
check "vel.exe stays" test -f "$host/vel.exe"
check "PAD, vel.phr and the archive stay unchanged" \
  bash -c 'cd "$1" && sha256sum --quiet -c "$2"' _ "$host" "$work/user-files"

if [ "$failed" -ne 0 ]; then
  echo "version-info said:"; echo "$info"
  exit 1
fi
echo "windows installer: installs beside Tessarin and uninstalls only its own files"
