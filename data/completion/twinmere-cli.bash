# bash completion for twinmere-cli                         -*- shell-script -*-
# Completes the subcommands, their options and option values, folders for
# --pair and --backup-dir, and the numbers of the stored profiles (the first
# column of `twinmere-cli list`).

_twinmere_cli_profiles() {
    twinmere-cli list 2>/dev/null | awk '$1 ~ /^[0-9]+$/ { print $1 }'
}

_twinmere_cli() {
    local cur prev words cword
    _init_completion || return

    local subcommand="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            list | plan | run | undo)
                subcommand=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $subcommand ]]; then
        COMPREPLY=($(compgen -W 'list plan run undo --help --version' -- "$cur"))
        return
    fi

    local exclude='--exclude --exclude-from'
    local options
    case $subcommand in
        list) options='--lines --help' ;;
        plan) options="--pair --mode --backup-dir --compare $exclude --json -0 --summary
                       --summary-only --quiet --help" ;;
        run) options="--pair --mode --backup-dir --no-backup --log --allow-empty-source --wait
                      --keep-going --quiet --verbose --dry-run -n --max-delete --create-target
                      --compare $exclude --help" ;;
        undo) options="--dry-run --record --log --force --wait --quiet $exclude --help" ;;
    esac

    # The words after --pair: SOURCE and TARGET are folders; a CODE or the
    # next option may follow.
    if [[ $subcommand == plan || $subcommand == run ]]; then
        if [[ $prev == --pair || ${words[cword - 2]} == --pair ]]; then
            _filedir -d
            return
        fi
        if [[ ${words[cword - 3]} == --pair && $cur != -* ]]; then
            COMPREPLY=($(compgen -W "0000 1101 $options" -- "$cur"))
            return
        fi
    fi

    case $prev in
        --mode)
            COMPREPLY=($(compgen -W 'backup synchronize' -- "$cur"))
            return
            ;;
        --compare)
            COMPREPLY=($(compgen -W 'content' -- "$cur"))
            return
            ;;
        --backup-dir)
            _filedir -d
            return
            ;;
        --log | --exclude-from)
            _filedir
            return
            ;;
        --exclude | --record | --max-delete)
            return
            ;;
    esac

    if [[ $cur == -* || $subcommand == list || $subcommand == undo ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$(_twinmere_cli_profiles) $options" -- "$cur"))
    fi
} &&
    complete -F _twinmere_cli twinmere-cli

# ex: filetype=sh
