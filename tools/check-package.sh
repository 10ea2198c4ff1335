#!/usr/bin/env bash
# Checks the Debian package as a user would meet it: lintian finds no errors,
# it holds the programs and their files (and none of the test tools), it
# depends on Qt's widgets and ALSA, and its programs run from the unpacked tree.
#   bash tools/check-package.sh build/keymill_<version>_amd64.deb
set -euo pipefail
deb=$1
version=$(dpkg-deb -f "$deb" Version)

echo "== lintian =="
# Errors fail the check; warnings are shown for the record.
lintian --allow-root --fail-on error "$deb" || { echo "lintian found errors" >&2; exit 1; }
echo "lintian: no errors"

echo "== contents =="
listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
expected=(
  ./usr/bin/keymill
  ./usr/bin/keymill-cli
  ./usr/share/applications/keymill.desktop
  ./usr/share/icons/hicolor/scalable/apps/keymill.svg
  ./usr/share/icons/hicolor/256x256/apps/keymill.png
  ./usr/share/metainfo/invalid.keymill.Keymill.metainfo.xml
  ./usr/share/man/man1/keymill.1.gz
  ./usr/share/man/man1/keymill-cli.1.gz
  ./usr/share/bash-completion/completions/keymill-cli
  ./usr/share/doc/keymill/copyright
  ./usr/share/doc/keymill/changelog.gz
)
status=0
for file in "${expected[@]}"; do
  grep -qxF "$file" <<< "$listing" || { echo "missing: $file" >&2; status=1; }
done
for tool in keymill-generator-sim keymill-sandbox keymill-sample-media keymill-screenshot-tour; do
  ! grep -q "/$tool\$" <<< "$listing" || { echo "test tool packaged: $tool" >&2; status=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libasound2; do
  grep -q "$library" <<< "$depends" || { echo "no dependency on $library" >&2; status=1; }
done

echo "== programs from the unpacked tree =="
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
for program in keymill-cli keymill; do
  shown=$("$tree/usr/bin/$program" --version)
  echo "$shown"
  [ "$shown" = "$program $version" ] || { echo "$program --version: $shown" >&2; status=1; }
done
zcat "$tree/usr/share/man/man1/keymill-cli.1.gz" | grep -q '^\.SS generate' ||
  { echo "keymill-cli's man page lacks its subcommands" >&2; status=1; }
exit $status
