# bash completion for quakepal: the subcommands, then file names.
_quakepal() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W " dump build add multiply invert view convert colormap info --help --version" -- "$cur"))
    return
  fi
  if [[ $cur == --* ]]; then
    local options="--help"
    case ${COMP_WORDS[1]} in
      convert) options+=" --from= --to= --scale= --name=" ;;
      colormap) options+=" --fullbrights= --range=" ;;
      info) options+=" --fullbrights= --range=" ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace
    return
  fi
  # The number of add and multiply comes before the files.
  case ${COMP_WORDS[1]} in
    add | multiply) [[ $COMP_CWORD -eq 2 ]] && return ;;
  esac
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _quakepal quakepal
