#!/bin/sh
# --help, the manual page and the bash completion say the same: every
# option --help lists is in the manual page and is completed, and so are
# its choices; the manual pages render without a warning; the desktop entry
# is valid. The pages and completions are the ones the build made from the
# programs' options tables.
set -eu
build=$1 packaging=$2
fail() { echo "FAILED: $*" >&2; status=1; }
status=0
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-docs.XXXXXX")
trap 'rm -rf "$work"' EXIT

page_of() { echo "$build/man/$1.1"; }
completion_of() { echo "$build/completion/$1"; }
for program in quarvel mkquarvel; do
  page=$(page_of "$program") completion=$(completion_of "$program")
  LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>"$work/warnings" || fail "$page does not render"
  [ -s "$work/warnings" ] && fail "$page: $(cat "$work/warnings")"
  # The page's OPTIONS section, its roff dashes made plain.
  sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' "$page" | sed 's/\\-/-/g; s/\\f[BIRP]//g' >"$work/page"
  "$build/$program" --help >"$work/help"
  options=$(grep -o -- '\(^\|[ ,]\)--\?[a-z][a-z0-9-]*' "$work/help" | sed 's/^[ ,]//' | grep '^-' | sort -u)
  [ -n "$options" ] || fail "no options found in $program --help"
  for option in $options; do
    grep -q -- "$option\\b" "$work/page" || fail "$program: $option is in --help but not among the manual page's options"
  done
  # Options the page describes (.TP entries) are in --help too.
  for option in $(grep -A1 '^\.TP' "$work/page" | grep -o -- '^\.[BIR]*[ ]*--\?[a-z][a-z0-9-]*' | grep -o -- '--\?[a-z][a-z0-9-]*$'); do
    grep -q -- "$option\\b" "$work/help" || fail "$program: $option is in the manual page but not in --help"
  done
  # Completion: every long option, and the choices --help gives as a|b|c.
  completions=$(bash -c '. "$1"; COMP_WORDS=("$2" --); COMP_CWORD=1; _$2; printf "%s\n" "${COMPREPLY[@]}"' \
    sh "$completion" "$program")
  for option in $options; do
    case $option in --*) echo "$completions" | grep -qx -- "$option" || fail "$program: $option is not completed" ;; esac
  done
  grep -o -- '--[a-z-]* [a-z0-9]*|[a-z0-9|-]*' "$work/help" | while read -r option choices; do
    want=$(echo "$choices" | tr '|' '\n' | sort)
    got=$(bash -c '. "$1"; COMP_WORDS=("$2" "$3" ""); COMP_CWORD=2; _$2; printf "%s\n" "${COMPREPLY[@]}"' \
      sh "$completion" "$program" "$option" | sort)
    [ "$want" = "$got" ] || { echo "FAILED: $program $option completes to '$got', not '$want'" >&2; exit 1; }
  done || status=1
done
# The desktop entry is one the menus take.
desktop-file-validate "$packaging/quarvel.desktop" || fail "quarvel.desktop is not a valid desktop entry"
# File names where files go.
touch "$work/show.gif" "$work/show.txt" "$work/shot.png"
got=$(cd "$work" && bash -c '. "$1"; COMP_WORDS=(quarvel --record ""); COMP_CWORD=2; _quarvel; printf "%s\n" "${COMPREPLY[@]}"' \
  sh "$build/completion/quarvel")
[ "$got" = "show.gif" ] || fail "quarvel --record completes to '$got', not the recording's name"
got=$(cd "$work" && bash -c '. "$1"; COMP_WORDS=(mkquarvel -o x.exe s); COMP_CWORD=3; _mkquarvel; printf "%s\n" "${COMPREPLY[@]}" | sort' \
  sh "$build/completion/mkquarvel")
[ "$got" = "$(printf 'shot.png\nshow.gif\nshow.txt')" ] || fail "mkquarvel's pictures complete to '$got'"
exit $status
