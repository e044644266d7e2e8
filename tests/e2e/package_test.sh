#!/usr/bin/env bash
# The product as a distribution builds it: configured for /usr (multiarch)
# with BUILD_TESTING=OFF while GoogleTest, Google Benchmark, tmux and cobc
# are hidden from CMake, built, installed into a DESTDIR stage and checked;
# then packaged with `cpack -G DEB`: its metadata, its dependencies
# (dpkg-shlibdeps) and its files, and, as root with dpkg, installed into a
# throwaway root where its blzwahl shows the list in tmux.
#   package_test.sh SOURCE_DIR CMAKE CPACK
set -eu
SOURCE=$1 CMAKE=$2 CPACK=$3
command -v dpkg-deb >/dev/null || { echo "dpkg-deb missing: skipped"; exit 77; }
top=$(mktemp -d /tmp/blz-package.XXXXXX)
trap 'rm -rf "$top"' EXIT
build=$top/build

# A PATH with everything of /usr/bin but tmux and cobc.
mkdir "$top/path"
for tool in /usr/bin/*; do
  case ${tool##*/} in tmux* | cobc*) ;; *) ln -s "$tool" "$top/path/" ;; esac
done
PATH=$top/path "$CMAKE" -S "$SOURCE" -B "$build" --no-warn-unused-cli \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$top/configure.log" 2>&1 ||
  { cat "$top/configure.log"; echo "FAILED: configure without the test packages"; exit 1; }
if grep -E '=.*(gtest|gmock|benchmark|tmux|cobc)' "$build/CMakeCache.txt" | grep -v '^BLZ_BUILD_BENCHMARKS:'; then
  echo "FAILED: the product build looked for test packages"
  exit 1
fi
PATH=$top/path "$CMAKE" --build "$build" -j 4 >"$top/build.log" 2>&1 ||
  { tail -40 "$top/build.log"; echo "FAILED: build without the test packages"; exit 1; }
[ "$(ls "$build/bin")" = "$(printf 'blzwahl\nmaskc\nvgstar')" ] ||
  { echo "FAILED: the product build built $(ls "$build/bin" | tr '\n' ' ')"; exit 1; }

. "$build/install_layout.sh"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || ${CC:-cc} -print-multiarch)
[ "$libdir" = "/usr/lib/$multiarch" ] ||
  { echo "FAILED: library folder $libdir, expected /usr/lib/$multiarch"; exit 1; }
"$(dirname "$0")/install_test.sh" "$build" "$CMAKE"

# The package.
(cd "$build" && "$CPACK" -G DEB -B "$top/package" >"$top/cpack.log" 2>&1) ||
  { cat "$top/cpack.log"; echo "FAILED: cpack -G DEB"; exit 1; }
deb=$(ls "$top"/package/*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = blzwahl ] || { echo "FAILED: package name $(field Package)"; exit 1; }
[ "$(field Version)" = "$version-1" ] || { echo "FAILED: version $(field Version)"; exit 1; }
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  { echo "FAILED: architecture $(field Architecture)"; exit 1; }
# The libraries the binaries link, each as its package, and every one of
# them satisfied on this machine.
depends=$(field Depends)
names=" $(tr ',' '\n' <<<"$depends" | awk '{print $1}' | tr '\n' ' ')"
for p in libc6 libncursesw6 libsqlite3-0 libstdc++6 libpq5; do
  case $names in *" $p "*) ;; *) echo "FAILED: Depends lacks $p: $depends"; exit 1 ;; esac
done
tr ',' '\n' <<<"$depends" | while read -r name op want; do
  have=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) ||
    { echo "FAILED: dependency $name is no package here"; exit 1; }
  [ -z "$op" ] || dpkg --compare-versions "$have" "${op#(}" "${want%)}" ||
    { echo "FAILED: $name $have does not satisfy $op $want"; exit 1; }
done
dpkg-deb -c "$deb" | awk '{print $2}' | grep -qvx root/root &&
  { echo "FAILED: files not owned by root"; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ".$docdir/copyright" | grep -qx "License: MIT" ||
  { echo "FAILED: no MIT license in the copyright file"; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ".$docdir/changelog.gz" | gzip -dc |
  grep -q "^## $version " || { echo "FAILED: changelog.gz is not the changelog of $version"; exit 1; }
# Debian's checks of a package: no error, no warning (also none of the
# hardening of every binary: fortified calls, stack protector, relro,
# bind now, PIE).
if command -v lintian >/dev/null; then
  if ! lintian --info --fail-on error,warning "$deb" >"$top/lintian.log" 2>&1 ||
     grep -E '^[EW]: ' "$top/lintian.log"; then
    cat "$top/lintian.log"
    echo "FAILED: lintian"
    exit 1
  fi
  lintian_said="lintian clean"
else
  lintian_said="lintian missing: not checked"
fi

# Installed with dpkg into a throwaway root (this machine's libraries
# serve it), else unpacked; the same checks as for the stage.
root=$top/root
if [ "$(id -u)" = 0 ] && command -v dpkg >/dev/null; then
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends -i "$deb" >"$top/dpkg.log" 2>&1 ||
    { cat "$top/dpkg.log"; echo "FAILED: dpkg -i"; exit 1; }
  dpkg --root="$root" -s blzwahl | grep -qx "Status: install ok installed" ||
    { echo "FAILED: not installed"; exit 1; }
  how="installed with dpkg"
else
  dpkg-deb -x "$deb" "$root"
  how="unpacked (dpkg -i needs root)"
fi
(
  . "$(dirname "$0")/installation_checks.sh"
  check_installed_files "$root" /var/lib/dpkg deb
  check_installed_programs "$root"
  check_installed_terminal "$root" package || [ $? = 77 ]
)
# The runs above made nothing beside the installed files (no lock file
# beside the mask library): the package goes without a trace.
if [ "$how" = "installed with dpkg" ]; then
  dpkg --root="$root" --force-depends -r blzwahl >"$top/dpkg-r.log" 2>&1 ||
    { cat "$top/dpkg-r.log"; echo "FAILED: dpkg -r"; exit 1; }
  left=$(find "$root$datadir" "$root$programdir" "$root$docdir" 2>/dev/null || true)
  [ -z "$left" ] || { echo "FAILED: left after dpkg -r: $left"; exit 1; }
fi
echo "package ok: $(basename "$deb") $how, $lintian_said; Depends: $depends"
