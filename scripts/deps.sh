#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it prints the exact line to run.
set -euo pipefail

packages=(
  build-essential cmake pkg-config      # the build
  libncurses-dev                        # the terminal (ncursesw)
  ncurses-term                          # descriptions of current terminals
  libsqlite3-dev sqlite3                # the indexed-file engine
  libpq-dev                             # its PostgreSQL engine (libpq)
  postgresql                            # the tests' throwaway server, psql
  libgtest-dev libgmock-dev             # tests
  libbenchmark-dev less dialog          # benchmarks (less, dialog: peers)
  gnucobol3                             # COBOL callers in the tests
  tmux                                  # end-to-end tests in a real terminal
  strace                                # what the start opens (e2e test)
  clang libclang-rt-14-dev              # the fuzz target (libFuzzer)
  clang-tidy                            # the lint test (.clang-tidy)
  man-db groff-base                     # checking the manual pages
  dpkg-dev file                         # the Debian package (cpack, shlibdeps)
  lintian                               # the package's checks
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run as root:" >&2
  echo "  sudo sh -c '$line'" >&2
  exit 1
fi
