#!/bin/bash
# Runs a DOS program under DOSBox with no window and no sound, standard
# output redirected to a file, and checks that file against EXPECTED byte
# for byte (CR LF line ends included) and that the errorlevel is 0.
# Usage: run_in_dosbox.sh [--name NAME.EXE] [--input FILE] PROGRAM EXPECTED
#   --name   the name the program runs under (default QUARVEL.EXE)
#   --input  a file to give the program as standard input (its key reads)
set -euo pipefail

usage() {
    echo "usage: $0 [--name NAME.EXE] [--input FILE] PROGRAM EXPECTED" >&2
    exit 2
}
name=QUARVEL.EXE
input=
while [[ $# -gt 0 && $1 == --* ]]; do
    [[ $# -ge 2 ]] || usage
    case $1 in
        --name) name=$2 ;;
        --input) input=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 2 ]] || usage
program=$1
expected=$2
dosbox=${DOSBOX:-dosbox}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"
cp "$program" "$work/drive/$name"
command="$name > OUT.TXT"
if [[ -n $input ]]; then
    cp "$input" "$work/drive/IN.TXT"
    command="$name < IN.TXT > OUT.TXT"
fi

# A private configuration: DOSBox reads no user file and writes nothing
# outside $work (HOME points there too).
cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
mount c "$work/drive"
c:
$command
IF ERRORLEVEL 1 ECHO FAIL> STATUS.TXT
IF NOT ERRORLEVEL 1 ECHO ZERO> STATUS.TXT
exit
CONF

status=0
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 60 "$dosbox" -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
    echo "DOSBox ended with status $status (124: the 60 s timeout)" >&2
    cat "$work/dosbox.log" >&2
    exit 1
fi

failed=0
if [[ ! -f $work/drive/OUT.TXT ]]; then
    echo "no OUT.TXT: $name did not run" >&2
    failed=1
elif ! cmp -s "$expected" "$work/drive/OUT.TXT"; then
    echo "OUT.TXT differs from $expected (< expected, > written; ^M\$ is CR LF):" >&2
    diff <(cat -A "$expected") <(cat -A "$work/drive/OUT.TXT") >&2 || true
    failed=1
fi
if [[ ! -f $work/drive/STATUS.TXT ]]; then
    echo "no STATUS.TXT: the batch did not get past $name" >&2
    failed=1
elif [[ $(tr -d '\r\n' < "$work/drive/STATUS.TXT") != ZERO ]]; then
    echo "$name ended with a nonzero errorlevel" >&2
    failed=1
fi
if [[ $failed -ne 0 ]]; then
    echo "--- DOSBox log" >&2
    cat "$work/dosbox.log" >&2
    exit 1
fi
echo "$name under DOSBox: $(wc -l < "$work/drive/OUT.TXT") lines as expected, errorlevel 0"
