# Checks of an installation below ROOT (a DESTDIR stage, or the root a
# package was installed into), against the layout a build tree was
# configured for. Source after the layout (BUILD_DIR/install_layout.sh);
# sets up WORK (with tmux_lib.sh when tmux is there).
#
#   check_installed_files ROOT [IGNORED_DIR] [deb]
#                                             exactly the product's files,
#                                             each in its folder (deb: as
#                                             the Debian package has them)
#   check_installed_programs ROOT [BUILD]     run paths (none into BUILD),
#                                             the commands, pkg-config, a
#                                             C caller built against it
#   check_installed_terminal ROOT             the command and the C caller
#                                             show the list in tmux
_checks_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$_checks_dir/run_paths.sh"
if command -v tmux >/dev/null 2>&1; then
  . "$_checks_dir/tmux_lib.sh"
else
  WORK=$(mktemp -d /tmp/blz-install.XXXXXX)
  trap 'rm -rf "$WORK"' EXIT
fi
unset BLZ_PROGRAM_PATH BLZ_MASK_LIBRARY LD_LIBRARY_PATH
fail() { echo "FAILED: $*"; exit 1; }

check_installed_files() {
  local root=$1 ignored=${2:-} kind=${3:-}
  local expected installed changelogs=$docdir/CHANGELOG.md
  # The Debian package's changelogs are named and compressed as Debian's
  # tools expect, with lintian's override beside them.
  [ "$kind" = deb ] && changelogs="$docdir/changelog.gz
$docdir/changelog.Debian.gz
$prefix/share/lintian/overrides/blzwahl"
  expected=$(sort <<EOF_FILES
$bindir/blzwahl
$bindir/maskc
$bindir/vgstar
$programdir/VGSTAR.so
$programdir/blzkonto.so
$programdir/blzwahl.so
$programdir/formdlg.so
$programdir/formghlp.dle
$programdir/libblzrt.so
$datadir/ueber.frm
$datadir/bundesbank-blz-2022-12-22.txt
$(cd "$source_dir/masks" && for m in *.mask; do echo "$datadir/masks/$m"; done)
$includedir/blzwahl.h
$pkgconfigdir/blzwahl.pc
$mandir/man1/blzwahl.1.gz
$mandir/man1/maskc.1.gz
$mandir/man1/vgstar.1.gz
$mandir/man3/blzwahl.3.gz
$completiondir/blzwahl
$changelogs
$docdir/LICENSE
$docdir/README.md
$docdir/copyright
$docdir/postgresql.md
EOF_FILES
)
  installed=$(cd "$root" && find . -type f | sed 's|^\.||' |
              { if [ -n "$ignored" ]; then grep -v "^$ignored/"; else cat; fi; } | sort)
  if [ "$installed" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$installed") |
      sed -n 's/^</  missing:/p; s/^>/  not expected:/p'
    fail "installed files differ from the layout of $prefix"
  fi
}

check_installed_programs() {
  local root=$1 build=${2:-}
  local elf runtime program got v
  # No run path into the current folder or back into the build tree.
  mapfile -t elf < <(find "$root$prefix" -type f \
                       \( -perm -u+x -o -name '*.so' -o -name '*.dle' \))
  BLZ_FORBIDDEN_RUN_PATH=$build check_run_paths "${elf[@]}" || fail "run paths"

  # The commands run; the command's runtime comes from its program folder.
  "$root$bindir/blzwahl" --version | grep -qx "blzwahl $version" ||
    fail "blzwahl --version"
  [ "$("$root$bindir/vgstar" 'B*' BANK)" = J ] || fail vgstar
  "$root$bindir/maskc" -q -o "$WORK/check.frm" "$root$datadir"/masks/*.mask ||
    fail maskc
  runtime=$(ldd "$root$bindir/blzwahl" | sed -n 's/.*libblzrt.so => \(.*\) (.*/\1/p')
  [ "$(realpath "$runtime")" = "$(realpath "$root$programdir/libblzrt.so")" ] ||
    fail "libblzrt.so resolved to '$runtime'"

  # pkg-config leads to the installation where it is (the file is
  # relocatable), and a C caller builds against blzwahl.so.
  command -v pkg-config >/dev/null && command -v cc >/dev/null || return 0
  export PKG_CONFIG_PATH=$root$pkgconfigdir
  for v in includedir:$includedir programdir:$programdir datadir:$datadir; do
    got=$(pkg-config --variable="${v%%:*}" blzwahl)
    [ "$(realpath -m "$got")" = "$root${v#*:}" ] || fail "pkg-config ${v%%:*} is $got"
  done
  pkg-config --modversion blzwahl | grep -qx "$version" || fail "pkg-config version"
  # A sanitized build's blzwahl.so needs the sanitizer runtime in the caller:
  # linked in, since a runtime preloaded into a program that sets its locale
  # later can deadlock in the C library's locale lock.
  local sanitize=
  [ -n "${BLZ_FOREIGN_HOST_PRELOAD:-}" ] && sanitize=-fsanitize=address,undefined
  cc $sanitize "$source_dir/examples/c_caller.c" \
     $(pkg-config --cflags --libs blzwahl) -o "$WORK/c_caller" 2>"$WORK/cc.txt" ||
    fail "C caller does not build: $(cat "$WORK/cc.txt")"
  program=$(ldd "$WORK/c_caller" | sed -n 's/.*blzwahl.so => \(.*\) (.*/\1/p')
  [ "$(realpath "$program")" = "$(realpath "$root$programdir/blzwahl.so")" ] ||
    fail "C caller finds blzwahl.so at '$program'"
  # The account check's caller, against blzkonto.so.
  cc $sanitize "$source_dir/examples/c_account_check.c" \
     $(pkg-config --cflags --libs blzwahl) -o "$WORK/c_account_check" 2>"$WORK/cc.txt" ||
    fail "account check caller does not build: $(cat "$WORK/cc.txt")"
  program=$(ldd "$WORK/c_account_check" | sed -n 's/.*blzkonto.so => \(.*\) (.*/\1/p')
  [ "$(realpath "$program")" = "$(realpath "$root$programdir/blzkonto.so")" ] ||
    fail "account check caller finds blzkonto.so at '$program'"
}

# Returns 77 (and shows nothing) without tmux.
check_installed_terminal() {
  local root=$1 session=$2
  [ -n "${SOCKET+set}" ] || return 77
  # The command shows the list (its masks were found) on a new directory:
  # declined, an empty one, which it says how to fill; accepted, filled
  # from the edition in the data folder.
  start_tmux "$session"
  mkdir "$WORK/empty"
  run_in 1 "cd empty && '$root$bindir/blzwahl'; echo \$? > ../status.txt; sleep 30"
  first_start 1 n || fail "no question on a new directory"
  wait_for 1 "Bankleitzahlen" || fail "no list"
  wait_for 1 "Keine Banken: Einfg erfasst eine" || fail "no notice of the empty list"
  keys 1 Escape
  wait_file "$WORK/status.txt" || fail "the list did not end"
  [ "$(cat "$WORK/status.txt")" = 1 ] || fail "list ended with $(cat "$WORK/status.txt")"
  rm "$WORK/status.txt"
  run_in 3 "'$root$bindir/blzwahl'; echo \$? > status.txt; sleep 30"
  first_start 3 "" || fail "no question on a new directory"
  wait_for 3 "10000000  BBk Berlin" || fail "not filled from the shipped edition"
  keys 3 Escape
  wait_file "$WORK/status.txt" || fail "the filled list did not end"
  [ "$(cat "$WORK/status.txt")" = 1 ] || fail "list ended with $(cat "$WORK/status.txt")"
  rm "$WORK/status.txt"
  [ -x "$WORK/c_caller" ] || return 0
  # The C caller: two calls, each left with Esc. A key typed before a list
  # waits is dropped, so Esc goes again while a list is shown.
  run_in 2 "'$WORK/c_caller' 2> calls.txt; echo \$? > status.txt; sleep 30"
  # Esc is pressed for as long as the caller runs (a sanitized build on a
  # busy machine may take many seconds per call), up to a minute.
  for _ in $(seq 600); do
    [ -s "$WORK/status.txt" ] && break
    screen 2 | grep -q "Bankleitzahlen" && keys 2 Escape
    sleep 0.1
  done
  [ -s "$WORK/status.txt" ] ||
    fail "the C caller did not end: $(cat "$WORK/calls.txt"); screen: $(screen 2)"
  [ "$(grep -c -- "- | result 0" "$WORK/calls.txt")" = 2 ] ||
    fail "C caller: $(cat "$WORK/calls.txt")"
}
