#!/usr/bin/env bash
# The fault sweep: a small edition imported with a fault injected at each
# call that changes a file of the directory in turn (fault_shim.c: EIO,
# ENOSPC, a short write, SIGKILL), for one scenario:
#   first    into an empty folder
#   update   an update of a directory of this layout
#   layout1  an update of a directory of layout 1 (its register "blz.bbk"
#            moved in first)
# After each: the directory opens and exports the old or the new edition
# exactly; what the import said is true ("unverändert": the old one, done:
# the new one, and every failure names the file and the cause); the next
# import completes it, and the one after that has nothing left to do. A
# directory that holds the new edition is searched at once (a first import
# makes the key index last: stopped before, the directory lacks only that),
# and after the next import it has its key index.
# With "postgres" the directory is in a database of the tests' server, and
# the faults are the connection ended at each message sent to the server
# (cut), or SIGKILL there.
#   fault_sweep_test.sh BLZWAHL FAULT_SHIM SCENARIO [postgres]
set -u
BLZWAHL=$1
SHIM=$2
SCENARIO=$3
STORE=${4:-files}
KINDS="eio enospc short kill"
WORK=$(mktemp -d /tmp/blz-sweep-XXXXXX)
trap 'rm -rf "$WORK"; [ "$STORE" = files ] || pg_cleanup' EXIT
if [ "$STORE" = postgres ]; then
  # shellcheck disable=SC1091
  . "$(dirname "$0")/../support/pg_lib.sh"
  pg_use_server
  KINDS="cut kill"
  pg_make_database "sweep_${SCENARIO}_template"
  TEMPLATE_DB=${PG_CONNINFO##*dbname=}
  pg_make_database "sweep_${SCENARIO}_point"
  POINT_DB=${PG_CONNINFO##*dbname=}
  conninfo() { echo "host=127.0.0.1 port=$PG_PORT user=$PG_ADMIN dbname=$1"; }
elif [ "$SCENARIO" = layout1 ] && ! command -v sqlite3 >/dev/null; then
  echo "SKIP: the sqlite3 program, which makes a directory of layout 1, is missing"
  exit 77
fi

line() {  # BLZ NAME PLZ ORT KURZ NR CHANGE METHOD
  printf "%-8s1%-58s%-5s%-35s%-27s%-5s%-11s%-2s%06d%s0%-8s\r\n" \
    "$1" "$2" "$3" "$4" "$5" "" "COBADEFFXXX" "$8" "$6" "$7" 00000000
}
# The old edition: 24 offices of 8 sort codes; the new one changes some,
# marks one deleted, leaves one out and adds three.
for i in $(seq 1 24); do
  line $((37040000 + i / 3)) "Bank $i" "5044$((i % 7))" "Ort $((i % 4))" \
    "Kurz $i" "$i" U 09
done > "$WORK/old.txt"
{
  for i in $(seq 1 24); do
    case $i in
      5) line $((37040000 + i / 3)) "Bank $i neu" "50445" "Ort 1" "Kurz $i" "$i" M 13 ;;
      9) line $((37040000 + i / 3)) "Bank $i" "50442" "Ort 1" "Kurz $i" "$i" D 09 ;;
      14) ;;
      *) line $((37040000 + i / 3)) "Bank $i" "5044$((i % 7))" "Ort $((i % 4))" \
           "Kurz $i" "$i" U 09 ;;
    esac
  done
  for i in 25 26 27; do
    line 37040009 "Bank $i" "5044$((i % 7))" "Ort 2" "Kurz $i" "$i" A 09
  done
} > "$WORK/new.txt"

# A directory is a folder, or in the database of the folder's name.
in_store() {  # FOLDER COMMAND...: runs the command on the directory
  local folder=$1
  shift
  if [ "$STORE" = files ]; then
    "$@"
  else
    BLZ_DATABASE=$(conninfo "$(basename "$folder")") "$@"
  fi
}
import() {  # FOLDER EDITION [ENV...]: the command's status
  local folder=$1 edition=$2
  shift 2
  in_store "$folder" env "$@" "$BLZWAHL" --dir "$folder" import "$edition" \
    >"$WORK/out.txt" 2>"$WORK/err.txt"
}
exported() {  # FOLDER: the export, or "none" where there is no directory
  if [ "$STORE" = files ] && [ ! -e "$1/blz.idd" ]; then echo none; return; fi
  in_store "$1" "$BLZWAHL" --dir "$1" export 2>&1 || echo "export failed: $?"
}
# The directory of FOLDER made anew as the template's.
fresh_copy() {  # FOLDER
  rm -rf "$1"
  cp -a "$TEMPLATE" "$1"
  [ "$STORE" = files ] && return
  psql_admin -d postgres -c "DROP DATABASE IF EXISTS $(basename "$1") WITH (FORCE)" \
    -c "CREATE DATABASE $(basename "$1") TEMPLATE $TEMPLATE_DB" >/dev/null
}

# The directory before, and as the new edition leaves it.
TEMPLATE=$WORK/template
[ "$STORE" = files ] || TEMPLATE=$WORK/$TEMPLATE_DB
mkdir "$TEMPLATE"
if [ "$SCENARIO" != first ]; then
  import "$TEMPLATE" "$WORK/old.txt" || { cat "$WORK/err.txt"; exit 1; }
fi
if [ "$SCENARIO" = layout1 ] && [ "$STORE" = postgres ]; then
  # The register as layout 1 kept it: the indexed file "blz.bbk".
  psql_admin -d "$TEMPLATE_DB" -c "
    DO \$\$ DECLARE part int; old int; BEGIN
      SELECT id INTO part FROM blz_isam_files WHERE name = 'blz.idd#register';
      INSERT INTO blz_isam_files (name, format, version, min_length, max_length,
        prime_offset, prime_length) VALUES ('blz.bbk', 'blz-isam', 1, 162, 162, 1, 6)
        RETURNING id INTO old;
      EXECUTE format('CREATE TABLE blz_isam_records_%s (pk bytea NOT NULL PRIMARY KEY
        CHECK (length(pk) = 6), data bytea NOT NULL CHECK (length(data) BETWEEN 162 AND 162))', old);
      EXECUTE format('INSERT INTO blz_isam_records_%s SELECT pk,
        substring(data from 1 for 7) || substring(data from 22 for 155)
        FROM blz_isam_records_%s', old, part);
      EXECUTE format('DROP TABLE blz_isam_records_%s', part);
      DELETE FROM blz_isam_files WHERE name LIKE 'blz.idd#%';
    END \$\$" >/dev/null || { echo "FAILED: layout 1 not made"; exit 1; }
elif [ "$SCENARIO" = layout1 ]; then
  {
    printf 'BLZBBK1\n'
    sqlite3 "$TEMPLATE/blz.idd" \
      "SELECT CAST(substr(data, 1, 7) || substr(data, 22, 155) AS TEXT) FROM part_register ORDER BY pk"
  } > "$TEMPLATE/blz.bbk"
  sqlite3 "$TEMPLATE/blz.idd" "DROP TABLE part_register; DROP TABLE blz_isam_parts;"
  [ "$(wc -c < "$TEMPLATE/blz.bbk")" -eq $((8 + 24 * 163)) ] ||
    { echo "FAILED: layout 1's register not made"; exit 1; }
fi
OLD=$(exported "$TEMPLATE")
[ "$SCENARIO" = first ] && OLD=none
D=$WORK/d
[ "$STORE" = files ] || D=$WORK/$POINT_DB
fresh_copy "$D"
import "$D" "$WORK/new.txt" || { cat "$WORK/err.txt"; exit 1; }
NEW=$(exported "$D")

# How many calls the import makes that a fault can meet. In a sanitized
# build the sanitizer runtime must come first in the preload list.
PRELOAD="${BLZ_FOREIGN_HOST_PRELOAD:+$BLZ_FOREIGN_HOST_PRELOAD:}$SHIM"
faults() {  # ENV... for the faulty run
  if [ "$STORE" = files ]; then
    echo FAULT_DIR="$D" LD_PRELOAD="$PRELOAD" "$@"
  else
    echo FAULT_SOCKETS=1 LD_PRELOAD="$PRELOAD" "$@"
  fi
}
fresh_copy "$D"
import "$D" "$WORK/new.txt" $(faults FAULT_COUNT="$WORK/count")
CALLS=$(cat "$WORK/count")
[ "$CALLS" -gt 5 ] || { echo "FAILED: only $CALLS calls counted"; exit 1; }

failures=0
points=0
failed() {
  echo "FAILED ($SCENARIO, $kind at call $n): $*"
  sed 's/^/    /' "$WORK/err.txt"
  failures=$((failures + 1))
}
for kind in $KINDS; do
  for n in $(seq 1 "$CALLS"); do
    points=$((points + 1))
    fresh_copy "$D"
    # (the shell's word for a killed command is not wanted)
    import "$D" "$WORK/new.txt" $(faults FAULT_AT="$n" FAULT_KIND="$kind") \
      2>/dev/null
    rc=$?
    now=$(exported "$D")
    # A first import killed at once may leave a directory with nothing in
    # it: the old state too.
    if [ "$SCENARIO" = first ] && [ "$(echo "$now" | wc -l)" -eq 1 ] &&
       [ "${now#Satznummer;}" != "$now" ]; then
      now=none
    fi
    state=other
    [ "$now" = "$OLD" ] && state=old
    [ "$now" = "$NEW" ] && state=new
    if [ "$state" = other ]; then
      failed "the directory holds neither edition"
      echo "$now" | head -5 | sed 's/^/    /'
      continue
    fi
    said=$(cat "$WORK/err.txt")
    if [ "$state" = new ] &&
       ! in_store "$D" "$BLZWAHL" --dir "$D" find 37040005 >/dev/null 2>&1; then
      failed "the directory is not searched"
    fi
    if [ "$rc" -eq 0 ] && [ "$state" != new ]; then
      failed "done, but the directory is $state"
    elif [ "$rc" -ne 0 ] && [ "$kind" != kill ]; then
      case $said in
        *unverändert*) [ "$state" = old ] || failed "said unverändert, is $state" ;;
        *teilweise*) [ "$state" != old ] || failed "said teilweise, is old" ;;
        *) failed "said neither unverändert nor teilweise" ;;
      esac
      case $said in
        *Speicherplatz\ voll* | *Ein-/Ausgabefehler* | *Dateigröße* | *beschädigt* | \
          *Verbindung*) ;;
        *) failed "named no cause" ;;
      esac
      case $said in
        *blz.idd* | *blz.bbk*) ;;
        *) failed "named no file" ;;
      esac
    fi
    # The next import completes the work, and leaves nothing to do.
    import "$D" "$WORK/new.txt" || { failed "the next import failed"; continue; }
    [ "$(exported "$D")" = "$NEW" ] || { failed "the next import left another directory"; continue; }
    if [ "$STORE" = files ] && command -v sqlite3 >/dev/null &&
       [ "$(sqlite3 "$D/blz.idd" "SELECT count(*) FROM sqlite_schema WHERE name = 'records_by_key'")" != 1 ]; then
      failed "the next import left the directory without its key index"
    fi
    import "$D" "$WORK/new.txt" || { failed "the import after failed"; continue; }
    grep -q "neu angelegt: *0$" "$WORK/out.txt" && grep -q "gelöscht: *0$" "$WORK/out.txt" &&
      grep -q "geändert: *0$" "$WORK/out.txt" ||
      { failed "the import after the next still had work"; sed 's/^/    /' "$WORK/out.txt"; }
  done
done
if [ "$failures" -gt 0 ]; then
  echo "FAILED: $failures of $points fault points ($SCENARIO)"
  exit 1
fi
echo "fault sweep ($SCENARIO, $STORE): $points fault points over $CALLS calls ok"
