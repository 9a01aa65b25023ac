#!/bin/sh
# What scripts/install-deps asks apt for on a machine that has nothing yet
# (dpkg-query and apt-get stand-ins on PATH record the request): for run,
# only what building and running quarvel needs (no test, web or cross
# toolchain); with no purpose named, all of it; an unknown purpose is a
# usage error. And the project configures where only the run packages are
# (GoogleTest and Google Benchmark not found), leaving the tests out.
set -eu
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quarvel-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
[ "\$1" = update ] && exit 0
shift
for word in "\$@"; do case \$word in -*) ;; *) echo "\$word" ;; esac; done >>"$work/asked"
STUB
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"
# Nothing else on the script's PATH (npm is looked for there) but grep.
ln -s "$(command -v grep)" "$work/bin/grep"
asked_for() {
  rm -f "$work/asked"
  PATH="$work/bin" /bin/sh "$source_dir/scripts/install-deps" "$@" >/dev/null
  sort "$work/asked"
}

asked_for run >"$work/run"
for needed in build-essential cmake ninja-build libpng-dev libunicorn-dev seabios libsdl2-dev libchafa-dev libavcodec-dev; do
  grep -qx "$needed" "$work/run" || fail "run does not install $needed"
done
for unneeded in libgtest-dev valgrind dosbox xvfb emscripten chromium npm g++-aarch64-linux-gnu qemu-user-static clang; do
  grep -qx "$unneeded" "$work/run" && fail "run installs $unneeded"
done

asked_for >"$work/all"
for needed in build-essential libgtest-dev lintian emscripten chromium npm g++-aarch64-linux-gnu qemu-user-static; do
  grep -qx "$needed" "$work/all" || fail "with no purpose, $needed is not installed"
done
[ "$(uniq -d "$work/all")" = "" ] || fail "asked twice for: $(uniq -d "$work/all")"

status=0
PATH="$work/bin" /bin/sh "$source_dir/scripts/install-deps" everything 2>"$work/err" >/dev/null || status=$?
[ "$status" -eq 2 ] || fail "an unknown purpose gives status $status"
grep -q "install-deps: no purpose 'everything'" "$work/err" || fail "an unknown purpose says: $(cat "$work/err")"

cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure" 2>&1 ||
  { cat "$work/configure"; fail "the project does not configure without the tests' libraries"; }
grep -q "the tests and benchmarks are left out" "$work/configure" || fail "no note that the tests are left out"
echo "install-deps run asks for $(wc -l <"$work/run") packages, all four purposes for $(wc -l <"$work/all")"
