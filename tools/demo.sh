#!/usr/bin/env bash
# Keymill's main job without a window: a sample recording becomes a full new
# PAD (Variant 2, 3293184 bytes) in a sandbox folder, and its statistics are
# printed.
#   bash tools/demo.sh BUILD_DIR
# The sandbox folder is ./sandbox, or KEYMILL_SANDBOX if set.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash tools/demo.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
cli="$build/app/keymill-cli"
sample="$build/tools/keymill-sample-media"
for program in "$cli" "$sample"; do
  if [ ! -x "$program" ]; then
    echo "missing $program: build first (bash tools/setup.sh demo)" >&2
    exit 1
  fi
done

sandbox=${KEYMILL_SANDBOX:-./sandbox}
mkdir -p "$sandbox"

echo "== Sample recording: $sandbox/sample.wav"
"$sample" "$sandbox/sample.wav"
ls -l "$sandbox/sample.wav"

echo "== Prepare multimedia file: $sandbox/PAD (Variant 2, 3293184 bytes)"
"$cli" scrawl "$sandbox/sample.wav" --size 3293184 -o "$sandbox/PAD" --force
ls -l "$sandbox/PAD"

echo "== Analysis of $sandbox/PAD"
"$cli" analyze "$sandbox/PAD"
