#!/usr/bin/env bash
# Pictures of the desktop wizard for review: every page (page 2 once per
# source), the security question, the file-mode menu and the passphrase
# prompt, in English and German, drawn on a virtual X display. Not run in CI.
#   bash tools/screenshots.sh BUILD_DIR [OUT_DIR]
# Needs xvfb-run (packages xvfb, xauth). Pictures go to OUT_DIR/en and
# OUT_DIR/de (default ./screenshots).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: bash tools/screenshots.sh BUILD_DIR [OUT_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
out=${2:-./screenshots}
tour="$build/tools/keymill-screenshot-tour"
if [ ! -x "$tour" ]; then
  echo "missing $tour: build with -DKEYMILL_WIZARD=ON first" >&2
  exit 1
fi
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing: apt-get install xvfb xauth" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

for lang in en de; do
  echo "== $lang"
  rm -rf "${out:?}/$lang"
  # The UI language comes from LANGUAGE; the rest of the locale stays neutral.
  env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 LANGUAGE="$lang" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$tour" "$out/$lang"
done
