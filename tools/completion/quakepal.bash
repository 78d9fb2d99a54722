# bash completion for quakepal: the subcommands, their options, the formats
# --from and --to take, then file names.
_quakepal() {
  COMPREPLY=()
  local cur=${COMP_WORDS[COMP_CWORD]}
  local formats="lmp txt act jasc riff gpl hex png pcx"
  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W " dump build add multiply invert view convert colormap diff info remap wad audit --help --version" -- "$cur"))
    return
  fi
  if [[ ${COMP_WORDS[1]} == wad && $COMP_CWORD -eq 2 ]]; then
    COMPREPLY=($(compgen -W " list extract build add repalette " -- "$cur"))
    return
  fi
  # Bash splits "--from=gp" at the "=" unless COMP_WORDBREAKS was changed;
  # the format is completed either way, and after "--from gp" too.
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  [[ $prev == = && $COMP_CWORD -gt 2 ]] && prev=${COMP_WORDS[COMP_CWORD-2]}
  if [[ ! ${COMP_WORDS[1]} =~ ^(remap|wad|audit)$ ]]; then
    case $prev in
      --from | --to)
        COMPREPLY=($(compgen -W "$formats" -- "$cur"))
        return ;;
    esac
    case $cur in
      --from=* | --to=*)
        COMPREPLY=($(compgen -W "$formats" -P "${cur%%=*}=" -- "${cur#*=}"))
        return ;;
    esac
  fi
  if [[ $cur == --* ]]; then
    local options="--help"
    case ${COMP_WORDS[1]} in
      convert) options+=" --from= --squares --to= --scale= --name= --palette=" ;;
      dump | add | multiply | invert) options+=" --from= --squares --stream" ;;
      build) options+=" --fill --stream" ;;
      colormap) options+=" --from= --squares --style= --fullbrights= --range= --size= --metric= --smooth" ;;
      diff) options+=" --from= --squares --quiet" ;;
      info) options+=" --from= --squares --check --strict --json --style= --fullbrights= --range=" ;;
      remap) options+=" --palette= --output= --out-dir= --to= --metric= --dither= --fullbrights= --fullbright-pixels= --alpha-threshold=" ;;
      audit) options+=" --palette= --fullbrights= --alpha-threshold= --json --all --jobs=" ;;
      wad)
        case ${COMP_WORDS[2]} in
          extract) options+=" --out-dir= --to= --palette=" ;;
          build | add) options+=" --palette= --pad --qpic --metric= --dither= --fullbrights= --fullbright-pixels= --alpha-threshold=" ;;
          repalette) options+=" --from= --palette= --fullbrights=" ;;
        esac ;;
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
