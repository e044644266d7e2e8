#!/usr/bin/env bash
# Installs a build tree into a DESTDIR stage, as a package build does, and
# checks it against the layout the tree was configured for (from
# GNUInstallDirs): every file in its folder and nothing else, no run path
# into the current folder or the build tree, and the staged programs
# working where they were put rather than at their prefix.
#   install_test.sh BUILD_DIR CMAKE
set -eu
BUILD=$(cd "$1" && pwd)
CMAKE=$2
. "$BUILD/install_layout.sh"
. "$(dirname "$0")/installation_checks.sh"

stage=$WORK/stage
DESTDIR=$stage "$CMAKE" --install "$BUILD" >/dev/null
check_installed_files "$stage"
check_installed_programs "$stage" "$BUILD"
if check_installed_terminal "$stage" install; then
  echo "install ok for $prefix"
else
  [ $? = 77 ] && echo "install ok for $prefix (no tmux: the list was not drawn)"
fi
