# Bash completion of zelnor-db: verbs, options and their values, index names,
# databases (*.DB) and files. Installed as
# share/bash-completion/completions/zelnor-db.

_zelnor_db() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local verbs="create load dump find check stats catalogue export render"
    local indexes="Idex1 Idex1a Idex2 Idex3 Idex4 Idex5 Idex6 Idex6a Idex7 Idex7a Idex8"
    local valued="--buffers --index --format --disk --tray --title --category --subject --comment --printer --stock --paper --sheet -o"
    local i verb="" at=0 words=0
    # The verb is the first word that is no option (--buffers N may come first);
    # words counts the plain words after it that stand before the cursor.
    for ((i = 1; i < COMP_CWORD; i++)); do
        local w=${COMP_WORDS[i]}
        if [[ " $valued " == *" $w "* ]]; then
            ((i++))
        elif [[ $w == -* ]]; then
            :
        elif [ -z "$verb" ]; then
            verb=$w at=$i
        else
            ((words++))
        fi
    done
    case $prev in
        --index) COMPREPLY=($(compgen -W "$indexes" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "csv json" -- "$cur")); return ;;
        --printer) COMPREPLY=($(compgen -W "0 1 2 3 epson brother tandy toshiba" -- "$cur")); return ;;
        --stock) COMPREPLY=($(compgen -W "0 1 2" -- "$cur")); return ;;
        --paper) COMPREPLY=($(compgen -W "letter a4" -- "$cur")); return ;;
        --sheet) COMPREPLY=($(compgen -W "5160 5163 L7160 L7163" -- "$cur")); return ;;
        -o) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --buffers | --disk | --tray | --title | --category | --subject | --comment) return ;;
    esac
    if [ -z "$verb" ]; then
        COMPREPLY=($(compgen -W "$verbs --buffers --help --version" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local opts="--help"
        case $verb in
            create) opts+=" --force" ;;
            dump) opts+=" --index" ;;
            export) opts+=" --format --index" ;;
            render) opts+=" --printer --stock --paper --sheet -o" ;;
            catalogue) opts+=" --disk --tray --title --category --subject --comment --summary --replace --buffers" ;;
        esac
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return
    fi
    compopt -o filenames 2>/dev/null
    if [ "$verb" = render ]; then  # the printer file
        [ "$words" -eq 0 ] && COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi
    if [ "$words" -eq 0 ]; then  # BASE: a database, or a directory on the way to one
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[Dd][Bb]' -- "$cur"))
        return
    fi
    case $verb in
        load) [ "$words" -eq 1 ] && COMPREPLY=($(compgen -f -- "$cur")) ;;
        find) [ "$words" -eq 1 ] && { compopt +o filenames 2>/dev/null; COMPREPLY=($(compgen -W "$indexes" -- "$cur")); } ;;
        catalogue) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}
complete -F _zelnor_db zelnor-db
