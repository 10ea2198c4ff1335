#!/usr/bin/env bash
# Writes a gzipped man page for PROGRAM from its own --help, so the page never
# disagrees with the program. For a program with subcommands each
# subcommand's help becomes a subsection.
#   manpage.sh PROGRAM VERSION "ONE-LINE NAME" OUTPUT.1.gz
set -euo pipefail
program=$1
version=$2
name=$3
output=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Roff treats a backslash as an escape and a leading dot or quote as a request.
roff_lines() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

include=$work/include
: > "$include"
# Subcommands are listed below a "SUBCOMMANDS:" heading, one per line.
mapfile -t subcommands < <("$program" --help | awk '
  tolower($0) ~ /^subcommands:/ { on = 1; next }
  on && /^[^ ]/ { on = 0 }
  on && NF { print $1 }')
if [ ${#subcommands[@]} -gt 0 ]; then
  echo "[SUBCOMMANDS]" >> "$include"
  for sub in "${subcommands[@]}"; do
    {
      echo ".SS $sub"
      echo ".nf"
      "$program" "$sub" --help | roff_lines
      echo ".fi"
    } >> "$include"
  done
fi
cat >> "$include" <<'ROFF'
[ENVIRONMENT]
.TP
.B WINEPREFIX
The Wine prefix searched first for an installed Tessarin; then
.IR ~/.wine .
.TP
.BR LANGUAGE ", " LC_ALL ", " LC_MESSAGES ", " LANG
The language Keymill speaks (German or English) until the Tessarin
settings file chooses one.
ROFF

help2man --no-info --no-discard-stderr --version-string="$version" --name="$name" \
  --include="$include" --output="$work/page.1" "$program"
gzip -9n < "$work/page.1" > "$output"
