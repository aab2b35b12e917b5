# bash completion for kestrion
_kestrion() {
    local cur prev command word
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    command=""
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
            index|search|duplicates|drives|scan-mft|delete) command=$word; break ;;
        esac
    done
    case $prev in
        --category) COMPREPLY=($(compgen -W "video audio compressed image executable folder other" -- "$cur")); return ;;
        --drive|--limit|--ext|--min-size|--max-size|--created-after|--created-before|--max-groups|--max-files) return ;;
    esac
    local program="--drive --all-drives --limit -q --quiet --verbose --help --version"
    case $command in
        "") COMPREPLY=($(compgen -W "index search duplicates drives scan-mft delete $program" -- "$cur")) ;;
        index) COMPREPLY=($(compgen -W "--files-only $program" -- "$cur")) ;;
        search) COMPREPLY=($(compgen -W "--ext --category --min-size --max-size --created-after --created-before
                                          --details --json -0 --print0 --timing --fresh $program" -- "$cur")) ;;
        duplicates) COMPREPLY=($(compgen -W "--min-size --max-groups --max-files --json $program" -- "$cur")) ;;
        drives) COMPREPLY=($(compgen -W "--json $program" -- "$cur")) ;;
        delete)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--recycle -r --recursive -y --yes $program" -- "$cur"))
            else
                COMPREPLY=($(compgen -f -- "$cur"))
            fi ;;
    esac
}
complete -F _kestrion kestrion
