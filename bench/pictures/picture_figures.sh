#!/bin/sh
# Time and peak memory of mkquarvel on big and hostile pictures, made in a
# temporary folder by make_inputs.py (a few GB, removed at the end).
#   bench/pictures/picture_figures.sh [MKQUARVEL] [NAME...]
# Needs cjpeg (Debian's libjpeg-turbo-progs) for the baseline JPEGs.
# Each line: the input, mkquarvel's exit status, wall time, peak resident
# memory (GNU time) and the first line mkquarvel wrote.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkquarvel=${1:-$here/../../build/mkquarvel}
[ $# -gt 0 ] && shift
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-figures-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
MANY_SCANS_JPEG=${MANY_SCANS_JPEG:-$(dirname "$mkquarvel")/many_scans_jpeg} \
  python3 "$here/make_inputs.py" "$work" "$@"
for input in "$work"/*; do
  name=$(basename "$input")
  status=0
  /usr/bin/time -f '%e %M' -o "$work/time" timeout 120 "$mkquarvel" --preview "$work/preview.png" \
    "$input" "$input" >"$work/out" 2>&1 || status=$?
  rm -f "$work/preview.png"
  set -- $(cat "$work/time" | tail -1)
  printf '%-16s status %-3s %6s s %8s MB  %s\n' "$name" "$status" "$1" "$(($2 / 1024))" \
    "$(head -c 150 "$work/out" | head -1)"
  rm -f "$input"
done
