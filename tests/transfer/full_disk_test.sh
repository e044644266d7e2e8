#!/usr/bin/env bash
# A directory on a real, small file system (a tmpfs of 4 MB, mounted in a
# mount namespace of the test's own), and the limit on a file's size:
# - on a full disk the directory is read (export, find), also where its
#   lock file has to be made there first;
# - an update on a disk with little room, at several amounts of it, leaves
#   the old or the new edition, says which with the cause ("Speicherplatz
#   voll") and the file, and is completed once there is room;
# - a first import that runs out of room while it writes a batch (SQLite
#   writes pages out before the commit, in the middle of a statement of
#   many rows) names the full disk as the cause, leaves nothing behind,
#   and is done once there is room;
# - under `ulimit -f` the import says "Dateigröße begrenzt" instead of
#   ending by SIGXFSZ.
# Skips (77) with the reason where no file system can be mounted.
#   full_disk_test.sh BLZWAHL
set -u
BLZWAHL=$1
if [ -z "${BLZ_IN_MOUNT_NAMESPACE:-}" ]; then
  # A mount namespace of its own: as root, or as the root of a user
  # namespace where this user may make one.
  for how in "-m" "-rm"; do
    if unshare $how true 2>/dev/null; then
      BLZ_IN_MOUNT_NAMESPACE=1 exec unshare $how --propagation private \
        "$0" "$@"
    fi
  done
  echo "SKIP: no mount namespace can be made here (unshare -m, unshare -rm)"
  exit 77
fi
WORK=$(mktemp -d /tmp/blz-full-disk-XXXXXX)
MNT=$WORK/mnt
mkdir "$MNT"
trap 'umount "$MNT" 2>/dev/null; rm -rf "$WORK"' EXIT
if ! mount -t tmpfs -o size=4m tmpfs "$MNT" 2>"$WORK/mount.txt"; then
  echo "SKIP: no tmpfs can be mounted here: $(cat "$WORK/mount.txt")"
  exit 77
fi
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

line() {  # BLZ NAME PLZ ORT KURZ NR CHANGE
  printf "%-8s1%-58s%-5s%-35s%-27s%-5s%-11s%-2s%06d%s0%-8s\r\n" \
    "$1" "$2" "$3" "$4" "$5" "" COBADEFFXXX 09 "$6" "$7" 00000000
}
for i in $(seq 1 1500); do
  line $((37040000 + i / 3)) "Bank $i" "5044$((i % 7))" "Ort $((i % 40))" "Kurz $i" "$i" U
done > "$WORK/old.txt"
{
  for i in $(seq 1 1500); do
    line $((37040000 + i / 3)) "Bank $i neu" "5044$((i % 7))" "Ort $((i % 40))" "Kurz $i" "$i" M
  done
  for i in $(seq 1501 1800); do
    line $((38040000 + i / 3)) "Bank $i" "5044$((i % 7))" "Ort $((i % 40))" "Kurz $i" "$i" A
  done
} > "$WORK/new.txt"
mkdir "$WORK/old" "$WORK/new"
"$BLZWAHL" --dir "$WORK/old" import "$WORK/old.txt" >/dev/null || { echo "FAILED: no directory"; exit 1; }
cp -a "$WORK/old/." "$WORK/new"
"$BLZWAHL" --dir "$WORK/new" import "$WORK/new.txt" >/dev/null || { echo "FAILED: no update"; exit 1; }
OLD=$("$BLZWAHL" --dir "$WORK/old" export)
NEW=$("$BLZWAHL" --dir "$WORK/new" export)

# Fills the disk, then gives back BYTES of it.
fill() {  # BYTES
  dd if=/dev/zero of="$MNT/filler" bs=4k 2>/dev/null
  [ "$1" -gt 0 ] && truncate -s "-$1" "$MNT/filler"
  sync
}

# A full disk: the directory is read, its lock file made on it.
rm -rf "${MNT:?}"/*
mkdir "$MNT/d"
cp "$WORK/old/blz.idd" "$MNT/d/"
fill 0
out=$("$BLZWAHL" --dir "$MNT/d" export 2>"$WORK/err.txt")
rc=$?
[ "$rc" -eq 0 ] || fail "export on a full disk: status $rc: $(cat "$WORK/err.txt")"
[ "$out" = "$OLD" ] || fail "export on a full disk differs"
"$BLZWAHL" --dir "$MNT/d" find 37040001 >/dev/null 2>"$WORK/err.txt" ||
  fail "find on a full disk: $(cat "$WORK/err.txt")"

# An update with little room, at several amounts of it.
told_full=0
for room in 0 16384 131072 262144 524288 786432 1048576 2097152; do
  rm -rf "${MNT:?}"/*
  mkdir "$MNT/d"
  cp -a "$WORK/old/." "$MNT/d"
  fill "$room"
  "$BLZWAHL" --dir "$MNT/d" import "$WORK/new.txt" >"$WORK/out.txt" 2>"$WORK/err.txt"
  rc=$?
  said=$(cat "$WORK/err.txt")
  rm -f "$MNT/filler"
  now=$("$BLZWAHL" --dir "$MNT/d" export 2>&1)
  state=other
  [ "$now" = "$OLD" ] && state=old
  [ "$now" = "$NEW" ] && state=new
  [ "$state" != other ] || { fail "room $room: neither edition"; continue; }
  if [ "$rc" -eq 0 ]; then
    [ "$state" = new ] || fail "room $room: done, but the directory is $state"
  else
    told_full=$((told_full + 1))
    case $said in
      *"Speicherplatz voll"*blz.idd* | *blz.idd*"Speicherplatz voll"*) ;;
      *) fail "room $room: the cause or the file not named: $said" ;;
    esac
    case $said in
      *unverändert*) [ "$state" = old ] || fail "room $room: said unverändert, is $state" ;;
      *teilweise*) [ "$state" != old ] || fail "room $room: said teilweise, is old" ;;
      *) fail "room $room: said neither unverändert nor teilweise: $said" ;;
    esac
  fi
  "$BLZWAHL" --dir "$MNT/d" import "$WORK/new.txt" >/dev/null 2>"$WORK/err.txt" ||
    fail "room $room: with room again: $(cat "$WORK/err.txt")"
  [ "$("$BLZWAHL" --dir "$MNT/d" export 2>&1)" = "$NEW" ] ||
    fail "room $room: with room again, not the new edition"
done
[ "$told_full" -gt 0 ] || fail "no amount of room was too little"

# A first import of more than the page cache holds, into too little room.
for i in $(seq 1 8000); do
  line $((40000000 + i / 3)) "Bank $i" "5044$((i % 7))" "Ort $((i % 40))" "Kurz $i" "$i" U
done > "$WORK/large.txt"
rm -rf "${MNT:?}"/*
mkdir "$MNT/first"
fill 1048576
"$BLZWAHL" --dir "$MNT/first" import "$WORK/large.txt" >/dev/null 2>"$WORK/err.txt"
rc=$?
said=$(cat "$WORK/err.txt")
rm -f "$MNT/filler"
[ "$rc" -ne 0 ] || fail "first import into 1 MB: done"
case $said in
  *blz.idd*"Speicherplatz voll"*unverändert*) ;;
  *) fail "first import into 1 MB: not told as a full disk, unchanged: $said" ;;
esac
[ -z "$(ls -A "$MNT/first")" ] || fail "first import into 1 MB: left $(ls -A "$MNT/first")"
mount -o remount,size=16m "$MNT" || fail "the file system cannot be made larger"
"$BLZWAHL" --dir "$MNT/first" import "$WORK/large.txt" >/dev/null 2>"$WORK/err.txt" ||
  fail "first import with room: $(cat "$WORK/err.txt")"
[ "$("$BLZWAHL" --dir "$MNT/first" export | wc -l)" -eq 8001 ] ||
  fail "first import with room: not every bank"

# A limit on the size of a file: told, not a death by SIGXFSZ.
rm -rf "$WORK/limited"
cp -a "$WORK/old" "$WORK/limited"
( ulimit -f 1000; exec "$BLZWAHL" --dir "$WORK/limited" import "$WORK/new.txt" ) \
  >/dev/null 2>"$WORK/err.txt"
rc=$?
[ "$rc" -eq 4 ] || fail "ulimit -f: status $rc (SIGXFSZ is 153): $(cat "$WORK/err.txt")"
grep -q "Dateigröße begrenzt" "$WORK/err.txt" ||
  fail "ulimit -f: not told: $(cat "$WORK/err.txt")"
[ "$("$BLZWAHL" --dir "$WORK/limited" export)" = "$OLD" ] ||
  fail "ulimit -f: the directory changed"

[ "$failures" -eq 0 ] || exit 1
echo "full disk and file size limit ok ($told_full amounts of room too little)"
