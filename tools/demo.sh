#!/usr/bin/env bash
# Keymill's main job without a window: in a sandbox Tessarin installation, a
# sample recording becomes a whole new PAD (Variant 2, 3293184 bytes) through
# the same start-up, driver and wizard as the desktop program; then the new
# PAD's statistics, the fitted passphrase file and the archive log are shown.
#   bash tools/demo.sh BUILD_DIR
# The sandbox lies in ./sandbox, or in KEYMILL_SANDBOX if set; what the demo
# made there before is replaced on every run.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash tools/demo.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
cli="$build/app/keymill-cli"
sample="$build/tools/keymill-sample-media"
sandboxer="$build/tools/keymill-sandbox"
for program in "$cli" "$sample" "$sandboxer"; do
  if [ ! -x "$program" ]; then
    echo "missing $program: build first (bash tools/setup.sh demo)" >&2
    exit 1
  fi
done

root=${KEYMILL_SANDBOX:-./sandbox}
mkdir -p "$root"
root=$(cd "$root" && pwd)
host="$root/Tessarin"
media="$root/sample.wav"
passphrase="correct horse battery staple"
# Only what the demo itself makes is removed.
rm -rf "$host" "$media"

echo "== Sandbox installation: $host"
"$sandboxer" "$host"
echo "PAD identifier before: $("$cli" pad-id "$host/PAD")"

echo
echo "== Sample recording: $media"
"$sample" "$media"
ls -l "$media"

echo
echo "== keymill-cli generate: Variant 2 from the sample (Prepare multimedia file)"
printf '%s\n' "$passphrase" |
  "$cli" generate --program-dir "$host" --variant 2 --file "$media" --yes --passphrase-stdin

echo
echo "== Analysis of the new PAD: $host/PAD"
"$cli" analyze "$host/PAD"

echo
echo "== Passphrase file: $host/vel.phr (entry B holds the first passphrase)"
"$cli" phr "$host/vel.phr"
echo "check value of \"$passphrase\": $(printf '%s' "$passphrase" | "$cli" check-value "$host/PAD")"

echo
echo "== Archive log: the old PAD and the new one, each kept under its checksum"
"$cli" archive log --archive "$host/archive"
