#!/bin/sh
# The Debian package as a user gets it: made by CPack from the build,
# unpacked into a scratch root, its quarvel run headless from there (it
# finds QUARVEL.EXE in its own share/quarvel and its parts in lib/quarvel)
# shows the build's final screen and records the build's GIF, and its
# mkquarvel writes the build's QUARVEL.EXE. Where lintian is installed,
# it finds no error and no warning in the package.
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/quarvel_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for needed in seabios libc6 libpng16-16 libjpeg62-turbo libwebp7 libwebpdemux2 libtiff6 libsdl2-2.0-0 libavcodec59 libchafa0 libunicorn2; do
  case ", $depends," in *", $needed"[\ ,]*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done

recommends=$(dpkg-deb -f "$deb" Recommends)
case ", $recommends," in *", bash-completion"[\ ,]*) ;; *) fail "Recommends lacks bash-completion: $recommends" ;; esac
# The parts are private modules: nothing for ldconfig, so no maintainer
# scripts at all.
dpkg-deb --ctrl-tarfile "$deb" | tar -t >"$work/control-files"
if grep -Eq 'postinst|postrm|preinst|prerm' "$work/control-files"; then
  fail "the package has maintainer scripts: $(tr '\n' ' ' <"$work/control-files")"
fi

if command -v lintian >/dev/null; then
  status=0
  # lintian leaves a scratch folder of its own in TMPDIR: it goes in ours.
  mkdir "$work/lintian-tmp"
  TMPDIR="$work/lintian-tmp" lintian --pedantic --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$work/lintian"; fail "lintian (status $status): errors or warnings in the package"; }
else
  echo "lintian is not installed: the package's lint is not checked"
fi

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in usr/bin/quarvel usr/bin/mkquarvel usr/share/quarvel/QUARVEL.EXE \
    usr/share/man/man1/quarvel.1.gz usr/share/man/man1/mkquarvel.1.gz \
    usr/share/bash-completion/completions/quarvel usr/share/bash-completion/completions/mkquarvel \
    usr/share/applications/quarvel.desktop usr/share/icons/hicolor/128x128/apps/quarvel.png \
    usr/share/icons/hicolor/48x48/apps/quarvel.png \
    usr/share/doc/quarvel/copyright usr/share/doc/quarvel/changelog.Debian.gz \
    $(for part in window terminal recorder cpu386; do
        [ -e "$build/quarvel-$part.so" ] && echo "usr/lib/quarvel/quarvel-$part.so"; done); do
  grep -qx "./$file" "$work/contents" || fail "the package lacks /$file"
done

dpkg-deb -x "$deb" "$work/root"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$work/root/usr/bin/quarvel" --display none --screenshot packaged.png >packaged.out 2>packaged.err ||
  { cat packaged.err; fail "the packaged quarvel"; }
"$build/quarvel" --display none --screenshot built.png >built.out 2>built.err || { cat built.err; fail "the built quarvel"; }
cmp packaged.png built.png || fail "the packaged quarvel's final screen differs from the build's"
cmp packaged.out built.out || fail "the packaged quarvel's console differs from the build's"

# A part the package loads from its own lib/quarvel: the recorder.
if [ -e "$build/quarvel-recorder.so" ]; then
  "$work/root/usr/bin/quarvel" --display none --record packaged.gif >/dev/null 2>packaged.err ||
    { cat packaged.err; fail "the packaged quarvel's recorder"; }
  "$build/quarvel" --display none --record built.gif >/dev/null 2>&1
  cmp packaged.gif built.gif || fail "the packaged recorder writes another GIF"
fi

"$work/root/usr/bin/mkquarvel" -o OWN.EXE >mk.out || fail "the packaged mkquarvel"
cmp OWN.EXE "$build/QUARVEL.EXE" || fail "the packaged mkquarvel writes another QUARVEL.EXE"
cmp OWN.EXE "$work/root/usr/share/quarvel/QUARVEL.EXE" || fail "the packaged QUARVEL.EXE is not the build's"

# The desktop entry starts what the package holds, under the icon it holds.
grep -qx "Exec=quarvel" "$work/root/usr/share/applications/quarvel.desktop" || fail "Exec"
grep -qx "Icon=quarvel" "$work/root/usr/share/applications/quarvel.desktop" || fail "Icon"
echo "package: $(basename "$deb"), $(wc -c <"$deb") bytes; Depends: $depends"
