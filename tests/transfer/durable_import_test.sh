#!/usr/bin/env bash
# An import's batches are not synced one by one, but everything it wrote is
# on the medium when it says it is done: an update of 25,000 offices (two
# batches) while another program holds the directory open (so that the
# import's close cannot copy the write-ahead log back and take it away),
# with the calls that change the directory's files watched (fault_shim.c,
# FAULT_SYNCS). Afterwards no file of the directory but the lock files was
# changed after its last sync, the reader still reads, and the import
# synced fewer times than with each commit synced.
#   durable_import_test.sh BLZWAHL FAULT_SHIM
set -u
BLZWAHL=$1
SHIM=$2
if ! command -v sqlite3 >/dev/null; then
  echo "SKIP: the sqlite3 program, which holds the directory open, is missing"
  exit 77
fi
WORK=$(mktemp -d /tmp/blz-durable-XXXXXX)
READER=
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$READER" ] && wait "$READER" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

edition() {  # NAME-SUFFIX: 25,000 offices of 5,000 sort codes
  local i
  for ((i = 1; i <= 25000; i++)); do
    printf "%-8s1%-58s%-5s%-35s%-27s%-5s%-11s%-2s%06d%s0%-8s\r\n" \
      $((10000000 + i / 5)) "Bank $i" "5044$((i % 7))" "Ort $((i % 9))" \
      "Kurz $i$1" "" "COBADEFFXXX" 09 "$i" U 00000000
  done
}
edition "" > "$WORK/old.txt"
edition " neu" > "$WORK/new.txt"
D=$WORK/d
mkdir "$D"
"$BLZWAHL" --dir "$D" import "$WORK/old.txt" >/dev/null 2>"$WORK/err.txt" ||
  { cat "$WORK/err.txt"; fail "the first import failed"; }

# The reader: one query answered, then the connection stays open.
mkfifo "$WORK/in"
sqlite3 "$D/blz.idd" < "$WORK/in" > "$WORK/read.txt" 2>&1 &
READER=$!
exec 3>"$WORK/in"
echo "SELECT count(*) FROM records;" >&3
for ((i = 0; i < 3000; i++)); do
  [ -s "$WORK/read.txt" ] && break
  kill -0 "$READER" 2>/dev/null || break
  sleep 0.01
done
[ "$(cat "$WORK/read.txt")" = 25000 ] || fail "the reader read: $(cat "$WORK/read.txt")"

FAULT_DIR="$D" FAULT_SYNCS="$WORK/syncs" LD_PRELOAD="$SHIM" \
  "$BLZWAHL" --dir "$D" import "$WORK/new.txt" >"$WORK/out.txt" 2>"$WORK/err.txt" ||
  { cat "$WORK/err.txt"; fail "the update failed"; }
grep -q "geändert: *25000$" "$WORK/out.txt" || { cat "$WORK/out.txt"; fail "not every office changed"; }
[ -e "$D/blz.idd-wal" ] || fail "the write-ahead log was taken away with a reader there"
[ -s "$WORK/syncs" ] || fail "the watched calls were not reported"
unsynced=$(tail -n +2 "$WORK/syncs")
[ -z "$unsynced" ] || fail "changed after their last sync: $unsynced"
syncs=$(head -1 "$WORK/syncs")
# The log's header, the copy back at the end (the log, the database) and
# the log once more; with each commit synced, as before, 7.
[ "$syncs" -le 5 ] || fail "$syncs syncs for two batches"

echo "SELECT count(*) FROM records WHERE CAST(data AS TEXT) LIKE '%neu%';" >&3
exec 3>&-
wait "$READER"
READER=
[ "$(tail -1 "$WORK/read.txt")" = 25000 ] || fail "the reader then read: $(tail -1 "$WORK/read.txt")"
echo "durable import: $syncs syncs, nothing left unsynced"
