#!/bin/sh
# Peak resident memory (GNU time) and wall time of quarvel's --help and of
# a headless run with a screenshot, the best of five each, and the machine
# they were measured on.
#   bench/runner/runner_figures.sh [QUARVEL]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quarvel=${1:-$here/../../build/quarvel}
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-figures-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
echo "machine: $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) threads"
measure() {
  label=$1
  shift
  best_kb='' best_s=''
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
    read -r seconds kb < "$work/time"
    if [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ]; then best_kb=$kb; fi
    if [ -z "$best_s" ] || awk "BEGIN { exit !($seconds < $best_s) }"; then best_s=$seconds; fi
  done
  printf '%-34s %6s s %9s KiB peak\n' "$label" "$best_s" "$best_kb"
}
measure "quarvel --help" "$quarvel" --help
measure "headless run with a screenshot" "$quarvel" --display none --screenshot "$work/shot.png"
