#!/usr/bin/env bash
# Pictures of the desktop wizard for review: every page (page 2 once per
# source), the security question, the file-mode menu and the passphrase
# prompt, in English and German, at scale factor 1 and 2, drawn on a virtual
# 1280x900 X display with a window manager (openbox, when installed), so the
# whole screen shows whether the window fits. Not run in CI.
#   bash tools/screenshots.sh BUILD_DIR [OUT_DIR]
# Needs xvfb-run (packages xvfb, xauth). Pictures go to OUT_DIR/<lang>-<scale>
# (en-1, en-2, de-1, de-2; default ./screenshots).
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

for scale in 1 2; do
  for lang in en de; do
    dir="$out/$lang-$scale"
    echo "== $lang, scale $scale"
    rm -rf "${dir:?}"
    # The UI language comes from LANGUAGE; the rest of the locale stays neutral.
    env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 LANGUAGE="$lang" QT_QPA_PLATFORM=xcb \
      QT_SCALE_FACTOR="$scale" \
      xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" \
      bash -c 'if command -v openbox >/dev/null; then openbox & sleep 1; fi; exec "$0" "$1"' \
      "$tour" "$dir"
  done
done
