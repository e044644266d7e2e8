#!/usr/bin/env bash
# The start of the list opens each of its files once: the start checks hand
# their opens of "ueber.frm" and "blz.idd" on to the dialog, which reads
# through them instead of opening the files again (and making the
# directory's write-ahead log and shared memory a second time). And its
# first screen, the list mask with its first page, reaches the terminal in
# one write before the list waits for a key, not the empty mask first.
#   start_opens_test.sh BLZWAHL
set -eu
BLZWAHL=$1
. "$(dirname "$0")/tmux_lib.sh"
command -v strace >/dev/null 2>&1 || { echo "strace missing: skipped"; exit 77; }
strace -qq -o /dev/null true 2>/dev/null ||
  { echo "strace cannot trace here: skipped"; exit 77; }

start_tmux start_opens
# The directory made by a first start, so that the traced start only opens.
run_in 1 "'$BLZWAHL' --dir .; echo \$? > made.txt; sleep 30"
first_start 1 n
wait_for 1 "Bankleitzahlen"
keys 1 Escape
wait_file "$WORK/made.txt"

run_in 2 "strace -f -qq -e trace=open,openat,read,write -o trace.txt '$BLZWAHL' --dir .; echo \$? > status.txt; sleep 30"
wait_for 2 "Bankleitzahlen"
keys 2 Escape
wait_file "$WORK/status.txt"
[ "$(cat "$WORK/status.txt")" = 1 ] ||
  { echo "FAILED: status $(cat "$WORK/status.txt") after Esc"; exit 1; }

# Opens that found the file (a result that is a descriptor, not -1).
opened() { grep -E "[\"/]$1\", [^)]*\) = [0-9]+\$" "$WORK/trace.txt" | wc -l; }
failed=0
for file in 'ueber\.frm' 'blz\.idd' 'blz\.idd-wal' 'blz\.idd-shm'; do
  n=$(opened "$file")
  if [ "$n" != 1 ]; then
    echo "FAILED: ${file//\\/} opened $n times"
    failed=1
  fi
done
[ "$failed" = 0 ] || { grep -E 'ueber|blz\.idd' "$WORK/trace.txt"; exit 1; }

# From the write that clears the screen to the first key read on that
# terminal: no other write.
more=$(awk '
  !fd && /write\([0-9]+, "[^"]*\[2J/ { fd = $0; sub(/.*write\(/, "", fd); sub(/,.*/, "", fd); next }
  fd && index($0, "read(" fd ",") { print n + 0; exit }
  fd && index($0, "write(" fd ",") { n++ }' "$WORK/trace.txt")
if [ "$more" != 0 ]; then
  echo "FAILED: the first screen took ${more:-no key read, or no} more writes"
  grep -E 'write\(' "$WORK/trace.txt" | cut -c1-100
  exit 1
fi
echo "start opens ok"
