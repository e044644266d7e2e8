# Bash completion for the blzwahl command: its options, its sub-commands
# and what each of them takes.

_blzwahl_options="--database --dir --file --variant --help --version"
# What export takes besides.
_blzwahl_export_options="--raw"
_blzwahl_commands="check copy import export find iban"

# What the sub-command $1 takes as its argument: "file", "folder", or ""
# for none or for a text of the user's own (find's search entry). import's
# file may be left out: without one it reads the edition that comes with
# blzwahl, so the command line is complete either way.
_blzwahl_argument_of() {
  case $1 in
    import) echo file ;;
    copy) echo folder ;;
  esac
}

_blzwahl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  [ "$COMP_CWORD" -gt 1 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The words before the cursor: options with their values, the
  # sub-command, the arguments given to it.
  local i word command="" arguments=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --dir | --variant | --database | --file) ((i++)) ;;
      -h | --help | --version) return ;;  # nothing follows these
      -*) ;;
      *)
        if [ -z "$command" ]; then
          command=$word
        else
          ((arguments++))
        fi ;;
    esac
  done

  case $prev in
    --dir)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --database)
      # A connection string: nothing to offer.
      return ;;
    --file)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --variant)
      # The variants of the shipped masks (a site's own are one character
      # too).
      mapfile -t COMPREPLY < <(compgen -W "1 2" -- "$cur")
      return ;;
  esac
  if [[ $cur == -* ]] && [ "$command" = export ]; then
    mapfile -t COMPREPLY < <(compgen -W "$_blzwahl_export_options" -- "$cur")
  elif [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$_blzwahl_options" -- "$cur")
  elif [ -z "$command" ]; then
    mapfile -t COMPREPLY < <(compgen -W "$_blzwahl_commands" -- "$cur")
  elif [ "$arguments" = 0 ] && [ "$(_blzwahl_argument_of "$command")" = file ]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  elif [ "$arguments" = 0 ] && [ "$(_blzwahl_argument_of "$command")" = folder ]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  fi
}
complete -F _blzwahl blzwahl
