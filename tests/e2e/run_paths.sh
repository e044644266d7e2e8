# check_run_paths FILE...: every RPATH and RUNPATH element of the ELF files
# given is an absolute folder or begins with $ORIGIN. An empty element (as
# in "a::b" or a trailing ":") and a relative one ("." or "lib") make the
# loader search the current folder, or one below it. Prints each offence;
# fails when there is one or when a file cannot be read.
#   BLZ_FORBIDDEN_RUN_PATH=DIR also refuses elements inside DIR (a build
#   tree that an installed file must not point into).
check_run_paths() {
  local bad=0 file paths element
  for file in "$@"; do
    if ! readelf -h "$file" >/dev/null 2>&1; then
      echo "FAILED: $file is not a readable ELF file"
      bad=1
      continue
    fi
    paths=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\1=\2/p')
    while IFS= read -r entry; do
      [ -n "$entry" ] || continue
      local kind=${entry%%=*} value=${entry#*=}
      # Split on ":" keeping empty elements (also a trailing one).
      local rest=$value:
      while [ -n "$rest" ]; do
        element=${rest%%:*}
        rest=${rest#*:}
        case $element in
          "") echo "FAILED: $file: $kind [$value] has an empty element"; bad=1 ;;
          '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
          /*)
            if [ -n "${BLZ_FORBIDDEN_RUN_PATH:-}" ] &&
               case $element/ in "$BLZ_FORBIDDEN_RUN_PATH"/*) true ;; *) false ;; esac; then
              echo "FAILED: $file: $kind [$value] points into $BLZ_FORBIDDEN_RUN_PATH"
              bad=1
            fi ;;
          *) echo "FAILED: $file: $kind [$value] has the relative element \"$element\""; bad=1 ;;
        esac
      done
    done <<<"$paths"
  done
  return $bad
}
