#!/bin/bash
# Runs a DOS program under DOSBox with no sound, standard output redirected
# to a file, and checks that file against EXPECTED byte for byte (CR LF
# line ends included) and that the errorlevel is 0.
# With --screen, DOSBox shows the program in a window of its own X server
# (Xvfb): the screen must come to rest as the PNG given, every pixel (two
# of DOSBox's own Ctrl+F5 screenshots in a row alike and as that PNG, by the
# program --same-png names), and then a key ends the show.
# Usage: run_in_dosbox.sh [OPTION]... PROGRAM EXPECTED
#   --name NAME.EXE   the name the program runs under (default QUARVEL.EXE)
#   --input FILE      a file to give the program as standard input (its key reads)
#   --tail TEXT       the program's command tail (default none)
#   --machine NAME    DOSBox's machine= (default svga_s3)
#   --core NAME       DOSBox's core= (default normal)
#   --screen PNG      the screen the show must rest at
#   --same-png TOOL   the comparer of two PNG files, for --screen
set -euo pipefail

usage() {
    echo "usage: $0 [--name NAME.EXE] [--input FILE] [--tail TEXT] [--machine NAME] [--core NAME]" \
        "[--screen PNG --same-png TOOL] PROGRAM EXPECTED" >&2
    exit 2
}
name=QUARVEL.EXE
input=
tail_text=
machine=svga_s3
core=normal
screen=
same_png=
while [[ $# -gt 0 && $1 == --* ]]; do
    [[ $# -ge 2 ]] || usage
    case $1 in
        --name) name=$2 ;;
        --input) input=$2 ;;
        --tail) tail_text=" $2" ;;
        --machine) machine=$2 ;;
        --core) core=$2 ;;
        --screen) screen=$2 ;;
        --same-png) same_png=$2 ;;
        *) usage ;;
    esac
    shift 2
done
[[ $# -eq 2 ]] || usage
[[ -z $screen || -n $same_png ]] || usage
program=$1
expected=$2
dosbox=${DOSBOX:-dosbox}

work=$(mktemp -d)
xvfb_pid=
dosbox_pid=
cleanup() {
    [[ -n $dosbox_pid ]] && kill "$dosbox_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/drive" "$work/captures"
cp "$program" "$work/drive/$name"
command="$name$tail_text > OUT.TXT"
if [[ -n $input ]]; then
    cp "$input" "$work/drive/IN.TXT"
    command="$name$tail_text < IN.TXT > OUT.TXT"
fi

. "$(dirname "$0")/dosbox_conf.sh"
dosbox_conf "$machine" "$core" "$work/drive" "$work/captures" "$command" > "$work/dosbox.conf"

limit=${DOSBOX_LIMIT:-120}  # seconds for the whole run
deadline=$((SECONDS + limit))
fail() {
    echo "$*" >&2
    echo "--- DOSBox log" >&2
    cat "$work/dosbox.log" >&2
    exit 1
}

# Ctrl+F5, and the newest capture once DOSBox has written it whole (its
# last chunk, IEND, is there); more than before of them are there then. A
# window that has just opened may not yet take keys: the key goes again
# after each second without a new capture.
capture() {
    local before=$1 newest sent=$SECONDS give_up=$((SECONDS + 30))
    DISPLAY=$display xdotool key ctrl+F5
    while :; do
        newest=$(ls "$work/captures" | sort | tail -1)
        if [[ $(ls "$work/captures" | wc -l) -gt $before &&
              $(tail -c 8 "$work/captures/$newest" | od -An -tx1 | tr -d ' \n') == 49454e44ae426082 ]]; then
            echo "$work/captures/$newest"
            return
        fi
        kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended before its screenshot was written"
        [[ $SECONDS -lt $give_up ]] || fail "no screenshot from DOSBox within 30 s of Ctrl+F5"
        if [[ $SECONDS -gt $((sent + 1)) ]]; then
            DISPLAY=$display xdotool windowfocus "$window" key ctrl+F5 2>/dev/null || true
            sent=$SECONDS
        fi
        sleep 0.1
    done
}

# The processor time DOSBox has had, in clock ticks: a capture halts the
# emulation while DOSBox writes it, so the next one waits until DOSBox has
# run a second more, however slow the host.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$dosbox_pid/stat"; }
wait_for_cpu_second() {
    local until=$(( $(cpu_ticks) + $(getconf CLK_TCK) ))
    while [[ $(cpu_ticks) -lt $until ]]; do
        kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended before the show came to rest"
        [[ $SECONDS -lt $deadline ]] || return 0
        sleep 0.1
    done
}

# The width and height in a PNG's header, as 8 hex digits each.
png_size() { head -c 24 "$1" | tail -c 8 | od -An -tx1 | tr -d ' \n'; }

status=0
if [[ -z $screen ]]; then
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout "$limit" "$dosbox" -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 || status=$?
    if [[ $status -ne 0 ]]; then
        fail "DOSBox ended with status $status (124: the ${limit} s timeout)"
    fi
else
    # An X server of our own: -displayfd writes the number it found free.
    # -noreset: SDL opens the display once to see that it is there, closes
    # it and opens it again, and a server that resets when its last client
    # leaves may refuse the second.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    until [[ -s $work/display ]]; do
        kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    display=:$(cat "$work/display")
    HOME=$work DISPLAY=$display SDL_AUDIODRIVER=dummy "$dosbox" -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 &
    dosbox_pid=$!
    window=
    until window=$(DISPLAY=$display xdotool search --onlyvisible --class dosbox 2>/dev/null | head -1) &&
        [[ -n $window ]]; do
        kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended before it showed a window"
        [[ $SECONDS -lt $deadline ]] || fail "no DOSBox window within ${limit} s"
        sleep 0.1
    done
    # No window manager gives it the keyboard; a window just mapped may not
    # take the focus yet (BadMatch), so it is asked again until it does.
    until DISPLAY=$display xdotool windowfocus "$window" 2> "$work/focus.log"; do
        kill -0 "$dosbox_pid" 2>/dev/null || fail "DOSBox ended before its window took the keyboard"
        [[ $SECONDS -lt $deadline ]] || { cat "$work/focus.log" >&2; fail "DOSBox's window never took the keyboard"; }
        sleep 0.1
    done

    # The show rests at its prompt once two screenshots in a row are alike,
    # in 640 x 480, and the screen asked for (the white frame and the
    # prompt come last); until then each one is taken once the last
    # is written and DOSBox has run a second more. A screen that never
    # comes fails at the time limit.
    count=0
    previous=
    while :; do
        shot=$(capture "$count")
        count=$(ls "$work/captures" | wc -l)
        if [[ $(png_size "$shot") == 00000280000001e0 && -n $previous ]] && cmp -s "$previous" "$shot" &&
            "$same_png" "$screen" "$shot" 2> /dev/null; then
            break
        fi
        if [[ $SECONDS -ge $deadline ]]; then
            "$same_png" "$screen" "$shot" || true
            fail "DOSBox's screen did not come to rest as $screen within ${limit} s"
        fi
        previous=$shot
        wait_for_cpu_second
    done
    DISPLAY=$display xdotool key space
    while kill -0 "$dosbox_pid" 2>/dev/null; do
        [[ $SECONDS -lt $deadline ]] || fail "DOSBox did not end within ${limit} s after the key"
        sleep 0.1
    done
    wait "$dosbox_pid" || status=$?
    dosbox_pid=
    [[ $status -eq 0 ]] || fail "DOSBox ended with status $status"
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
[[ $failed -eq 0 ]] || fail "$name$tail_text on machine=$machine failed"
echo "$name$tail_text under DOSBox (machine=$machine, core=$core): $(wc -l < "$work/drive/OUT.TXT") lines as expected${screen:+, the screen as $screen}, errorlevel 0"
