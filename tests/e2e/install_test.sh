#!/usr/bin/env bash
# Installs a build tree into a DESTDIR stage, as a package build does, and
# checks it against the layout the tree was configured for
# (BUILD_DIR/install_layout.sh, from GNUInstallDirs): every file in its
# folder and nothing else installed, run paths without the current folder
# or the build tree, and the staged programs working where they were put
# (not where the prefix says): the command finds its program folder and its
# masks without any setting, and a C caller builds with pkg-config. In a
# real terminal (tmux) both show the list.
#   install_test.sh BUILD_DIR CMAKE
set -eu
BUILD=$(cd "$1" && pwd)
CMAKE=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$BUILD/install_layout.sh"
. "$here/run_paths.sh"
if command -v tmux >/dev/null 2>&1; then
  . "$here/tmux_lib.sh"
else
  WORK=$(mktemp -d /tmp/blz-install.XXXXXX)
  trap 'rm -rf "$WORK"' EXIT
fi
unset BLZ_PROGRAM_PATH BLZ_MASK_LIBRARY LD_LIBRARY_PATH
fail() { echo "FAILED: $*"; exit 1; }

stage=$WORK/stage
DESTDIR=$stage "$CMAKE" --install "$BUILD" >/dev/null
root=$stage

# Exactly these files, each where the layout puts it.
expected=$(sort <<EOF_FILES
$bindir/blzwahl
$bindir/maskc
$bindir/vgstar
$programdir/VGSTAR.so
$programdir/blzwahl.so
$programdir/formdlg.so
$programdir/formghlp.dle
$programdir/libblzrt.so
$datadir/ueber.frm
$(cd "$source_dir/masks" && for m in *.mask; do echo "$datadir/masks/$m"; done)
$includedir/blzwahl.h
$pkgconfigdir/blzwahl.pc
$mandir/man1/blzwahl.1.gz
$mandir/man1/maskc.1.gz
$mandir/man1/vgstar.1.gz
$mandir/man3/blzwahl.3.gz
$completiondir/blzwahl
$docdir/CHANGELOG.md
$docdir/LICENSE
$docdir/README.md
$docdir/copyright
EOF_FILES
)
installed=$(cd "$stage" && find . -type f | sed 's|^\.||' | sort)
if [ "$installed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$installed") | sed 's/^</  missing:/; s/^>/  not expected:/' | grep '^  '
  fail "installed files differ from the layout of $prefix"
fi

# No run path into the current folder or back into the build tree.
mapfile -t elf < <(find "$stage" -type f \( -perm -u+x -o -name '*.so' -o -name '*.dle' \))
BLZ_FORBIDDEN_RUN_PATH=$BUILD check_run_paths "${elf[@]}" || fail "run paths"

# The staged commands run; the command's runtime comes from its program
# folder.
"$root$bindir/blzwahl" --version | grep -qx "blzwahl $version" || fail "blzwahl --version"
[ "$("$root$bindir/vgstar" 'B*' BANK)" = J ] || fail vgstar
"$root$bindir/maskc" -q -o "$WORK/check.frm" "$root$datadir"/masks/*.mask || fail maskc
runtime=$(ldd "$root$bindir/blzwahl" | sed -n 's/.*libblzrt.so => \(.*\) (.*/\1/p')
[ "$(realpath "$runtime")" = "$(realpath "$root$programdir/libblzrt.so")" ] ||
  fail "libblzrt.so resolved to '$runtime'"

# pkg-config leads into the stage (the file is relocatable), and a C caller
# builds and links against the installed blzwahl.so.
if command -v pkg-config >/dev/null && command -v cc >/dev/null; then
  export PKG_CONFIG_PATH=$root$pkgconfigdir
  for v in includedir:$includedir programdir:$programdir datadir:$datadir; do
    got=$(pkg-config --variable="${v%%:*}" blzwahl)
    [ "$(realpath -m "$got")" = "$root${v#*:}" ] || fail "pkg-config ${v%%:*} is $got"
  done
  pkg-config --modversion blzwahl | grep -qx "$version" || fail "pkg-config version"
  cc "$source_dir/examples/c_caller.c" $(pkg-config --cflags --libs blzwahl) \
     -o "$WORK/c_caller" || fail "C caller does not build"
  program=$(ldd "$WORK/c_caller" | sed -n 's/.*blzwahl.so => \(.*\) (.*/\1/p')
  [ "$(realpath "$program")" = "$(realpath "$root$programdir/blzwahl.so")" ] ||
    fail "C caller finds blzwahl.so at '$program'"
fi

if [ -z "${SOCKET+set}" ]; then
  echo "install ok for $prefix (no tmux: the list was not drawn)"
  exit 0
fi
# The staged command shows the list: its masks were found.
start_tmux install
run_in 1 "'$root$bindir/blzwahl'; echo \$? > status.txt; sleep 30"
wait_for 1 "Bankleitzahlen"
keys 1 Escape
wait_file "$WORK/status.txt"
[ "$(cat "$WORK/status.txt")" = 1 ] || fail "list ended with $(cat "$WORK/status.txt")"
rm "$WORK/status.txt"
if [ -x "$WORK/c_caller" ]; then
  # Two calls, each left with Esc; a key typed before a list waits is
  # dropped, so Esc goes again while a list is shown.
  run_in 2 "'$WORK/c_caller' 2> calls.txt; echo \$? > status.txt; sleep 30"
  for _ in $(seq 150); do
    [ -s "$WORK/status.txt" ] && break
    screen 2 | grep -q "Bankleitzahlen" && keys 2 Escape
    sleep 0.1
  done
  wait_file "$WORK/status.txt"
  [ "$(grep -c -- "- | result 0" "$WORK/calls.txt")" = 2 ] || fail "C caller: $(cat "$WORK/calls.txt")"
fi
echo "install ok for $prefix"
