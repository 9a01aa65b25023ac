#!/bin/bash
# The whole emulated show side by side with Debian's DOSBox: the genuine
# QUARVEL.EXE on quarvel's emulated 386 (--cpu 386 --adapter vesa
# --display none -- /VESA) and in DOSBox (machine=svga_s3, core=dynamic,
# cycles=max, no sound, SDL's dummy video driver, QUARVEL /VESA < KEY.TXT),
# whole processes, the runs interleaved. Prints each run, then the median
# processor time (user and system), the median wall time and the largest
# peak resident memory of each, and quarvel's over DOSBox's.
# Usage: versus_dosbox.sh [--runs N] [--cores LIST] [QUARVEL [QUARVEL.EXE]]
#   --runs N      runs of each (default 5)
#   --cores LIST  both pinned to these cores (taskset -c LIST), e.g. 0,1
# Without DOSBox (Debian's dosbox) it says so and ends with status 0.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
runs=5
cores=
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
        --runs) runs=$2 ;;
        --cores) cores=$2 ;;
        *) echo "usage: $0 [--runs N] [--cores LIST] [QUARVEL [QUARVEL.EXE]]" >&2; exit 2 ;;
    esac
    shift 2
done
quarvel=${1:-$here/../build/quarvel}
exe=${2:-$(dirname "$quarvel")/QUARVEL.EXE}
dosbox=${DOSBOX:-dosbox}
if ! command -v "$dosbox" > /dev/null; then
    echo "versus_dosbox: no $dosbox here (Debian's dosbox); nothing to compare with"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-versus-dosbox-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/drive"
cp "$exe" "$work/drive/QUARVEL.EXE"
printf ' ' > "$work/drive/KEY.TXT"
. "$here/../tests/dos/dosbox_conf.sh"
dosbox_conf svga_s3 dynamic "$work/drive" "$work" "QUARVEL /VESA < KEY.TXT" > "$work/dosbox.conf"

pin=()
[[ -n $cores ]] && pin=(taskset -c "$cores")

# One run of the command: wall, user + system and peak KiB appended to
# the file named first.
timed() {
    local into=$1
    shift
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${pin[@]}" "$@" < /dev/null > "$work/out" 2>&1 ||
        { echo "versus_dosbox: $1 failed:" >&2; cat "$work/out" >&2; exit 1; }
    read -r wall user system peak < <(tail -1 "$work/time")
    awk -v w="$wall" -v u="$user" -v s="$system" -v p="$peak" 'BEGIN { printf "%.2f %.2f %d\n", w, u + s, p }' >> "$into"
}

for ((i = 1; i <= runs; ++i)); do
    timed "$work/quarvel.times" "$quarvel" --cpu 386 --adapter vesa --display none --drive "$work/drive" -- /VESA
    rm -f "$work/drive/STATUS.TXT"
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timed "$work/dosbox.times" \
        "$dosbox" -conf "$work/dosbox.conf" -noconsole
    [[ $(tr -d '\r\n' < "$work/drive/STATUS.TXT" 2>/dev/null) == ZERO ]] ||
        { echo "versus_dosbox: the show did not end with status 0 in DOSBox" >&2; exit 1; }
    echo "run $i: quarvel $(tail -1 "$work/quarvel.times"), DOSBox $(tail -1 "$work/dosbox.times") (wall s, CPU s, KiB)"
done

# The median of column (1 wall, 2 CPU) and the largest peak of a file.
median() { cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
peak() { cut -d' ' -f3 "$1" | sort -g | tail -1; }
printf '\n%-24s %10s %10s %12s\n' "${cores:+on cores $cores}" "CPU time" "wall time" "peak memory"
for who in quarvel dosbox; do
    f=$work/$who.times
    printf '%-24s %9.2fs %9.2fs %8.1f MiB\n' "$who" "$(median "$f" 2)" "$(median "$f" 1)" "$(awk -v k="$(peak "$f")" 'BEGIN { print k / 1024 }')"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
printf '%-24s %9.2fx %9.2fx %11.2fx\n' "quarvel / DOSBox" \
    "$(ratio "$(median "$work/quarvel.times" 2)" "$(median "$work/dosbox.times" 2)")" \
    "$(ratio "$(median "$work/quarvel.times" 1)" "$(median "$work/dosbox.times" 1)")" \
    "$(ratio "$(peak "$work/quarvel.times")" "$(peak "$work/dosbox.times")")"
