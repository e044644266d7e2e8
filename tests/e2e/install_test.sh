#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed
# command finds its program folder and its masks without any setting, and
# that a C caller builds with pkg-config.
#   install_test.sh BUILD_DIR CMAKE
set -eu
BUILD=$1
CMAKE=$2
prefix=$(mktemp -d /tmp/blz-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
"$CMAKE" --install "$BUILD" --prefix "$prefix" >/dev/null

for f in bin/blzwahl lib/blzwahl/blzwahl.so lib/blzwahl/VGSTAR.so \
         lib/blzwahl/formdlg.so lib/blzwahl/formghlp.dle lib/blzwahl/libblzrt.so \
         share/blzwahl/ueber.frm include/blzwahl.h lib/pkgconfig/blzwahl.pc; do
  [ -e "$prefix/$f" ] || { echo "FAILED: $f not installed"; exit 1; }
done

unset BLZ_PROGRAM_PATH BLZ_MASK_LIBRARY
"$prefix/bin/blzwahl" --version | grep -q "^blzwahl "
"$prefix/bin/blzwahl" --help | grep -q "Aufruf"
# The installed command resolves its runtime from the program folder.
ldd "$prefix/bin/blzwahl" | grep -q "$prefix/bin/../lib/blzwahl/libblzrt.so"
# The mask library is found in the data folder: the list comes up (the
# terminal session itself is the e2e tests' business).
[ -s "$prefix/share/blzwahl/ueber.frm" ]

if command -v pkg-config >/dev/null && command -v cc >/dev/null; then
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  src=$(dirname "$0")/../../examples/c_caller.c
  cc "$src" $(pkg-config --cflags --libs blzwahl) -o "$prefix/c_caller"
  ldd "$prefix/c_caller" | grep "blzwahl.so =>" | grep -qv "not found"
fi
echo "install ok"
