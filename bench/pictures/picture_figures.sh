#!/bin/sh
# Time and peak memory of mkquarvel reading one big or hostile picture
# (the second a small one), for each input make_inputs.py writes into a
# temporary folder (a few GB, each removed once timed).
#   bench/pictures/picture_figures.sh [MKQUARVEL] [NAME...]
# The JPEGs come from the build's many_scans_jpeg (next to MKQUARVEL, or
# named by $MANY_SCANS_JPEG). Each line: the input, its size, mkquarvel's
# exit status, wall time, peak resident memory (GNU time) and the first
# line mkquarvel wrote. Every picture the limits let through should take
# at most 5 s and 600 MB; the others should be refused at once.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkquarvel=$(realpath "${1:-$here/../../build/mkquarvel}")
[ $# -gt 0 ] && shift
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-figures-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/in" "$work/out"
# The second picture: 16 x 16 black.
python3 -c '
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = zlib.compress(bytes(16 * 49))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)) +
                        chunk(b"IDAT", rows) + chunk(b"IEND", b""))' >"$work/out/small.png"
names=${*:-$(python3 -c "import sys; sys.path.insert(0, '$here'); import make_inputs; print(' '.join(make_inputs.MAKERS))")}
for name in $names; do
  MANY_SCANS_JPEG=${MANY_SCANS_JPEG:-$(dirname "$mkquarvel")/many_scans_jpeg} \
    python3 "$here/make_inputs.py" "$work/in" "$name"
  input=$work/in/$name
  status=0
  (cd "$work/in" && /usr/bin/time -f '%e %M' -o "$work/out/time" timeout 120 "$mkquarvel" --preview \
    ../out/preview.png "$name" ../out/small.png >"$work/out/said" 2>&1) || status=$?
  rm -f "$work/out/preview.png"
  set -- $(tail -1 "$work/out/time")
  printf '%-17s %13s B  status %-3s %6s s %8s MB  %s\n' "$name" "$(stat -c %s "$input")" "$status" "$1" \
    "$(($2 / 1024))" "$(head -c 150 "$work/out/said" | head -1)"
  rm -f "$input"
done
