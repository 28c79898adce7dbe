# bash completion for picvane, picvanev and picvane-convert: their options,
# and file names with the extensions each program takes.

# The extensions PROGRAM knows for the format LETTERS, as one pattern
# ("jpg|jpeg|gif") in REPLY; matched in any case. The one place to add an
# extension.
_picvane_extensions()
{
    local program=$1 letters=$2 i
    local -a list=()
    for ((i = 0; i < ${#letters}; i++)); do
        case $program:${letters:i:1} in
            picvane-convert:j) list+=(jpg jpeg jpe jfif) ;;
            *:j) list+=(jpg jpeg) ;;
            *:g) list+=(gif) ;;
            *:t) list+=(tga) ;;
            *:[bo]) list+=(bmp) ;;
        esac
    done
    local IFS='|'
    REPLY="${list[*]}"
}

# Files and directories starting with $1 whose extension matches the pattern
# $2; every file when $2 is empty.
_picvane_files()
{
    local cur=$1 pattern=$2 name
    compopt -o filenames 2>/dev/null
    COMPREPLY=()
    while IFS= read -r name; do
        # compgen gives one name a line: the pieces of a name holding a
        # newline are no files and are not offered (nor is that name).
        [[ $name == '~'* || -e $name || -L $name ]] || continue
        if [[ -z $pattern || -d $name || ${name,,} == *.@($pattern) ]]; then
            COMPREPLY+=("$name")
        fi
    done < <(compgen -f -- "$cur")
}

# picvane and picvanev: options, or the one FILE they open.
_picvane_desktop()
{
    local program=$1 letters=$2 cur=${COMP_WORDS[COMP_CWORD]}
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
        return
    fi
    local REPLY
    _picvane_extensions "$program" "$letters"
    _picvane_files "$cur" "$REPLY"
}

_picvane()
{
    _picvane_desktop picvane jgt
}

_picvanev()
{
    _picvane_desktop picvanev jg
}

_picvane_convert()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local REPLY
    case $prev in
        -i) mapfile -t COMPREPLY < <(compgen -W 'j g t' -- "$cur"); return ;;
        -f) mapfile -t COMPREPLY < <(compgen -W 'j g t b o' -- "$cur"); return ;;
        --display-colors) mapfile -t COMPREPLY < <(compgen -W '16 256 true' -- "$cur"); return ;;
        --temp-dir) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
        --files-from | --report) _picvane_files "$cur" ''; return ;;
        --quality | -j | --jobs | --resize | --hsv | --balance) COMPREPLY=(); return ;;
    esac

    # What the words before this one chose: the mode, the format letters and
    # how many names are given already.
    local batch='' input_letter='' output_letter='' names=0 options_end='' i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $options_end || $word != -?* ]]; then
            ((names++))
            continue
        fi
        case $word in
            --batch) batch=1 ;;
            --) options_end=1 ;;
            -i) input_letter=${COMP_WORDS[++i]} ;;
            -f) output_letter=${COMP_WORDS[++i]} ;;
            --quality | -j | --jobs | --resize | --hsv | --balance | --display-colors | \
                --temp-dir | --files-from | --report) ((i++)) ;;
        esac
    done

    if [[ $cur == -* && -z $options_end ]]; then
        local options='--batch --quality --no-optimize --temp-file --temp-dir --quiet
            --keep-metadata --auto-orient --help --version'
        if [[ -n $batch ]]; then
            options+=' -j --files-from -0 --null --report --skip-up-to-date'
        else
            options+=' -i -f --display-colors --8bit --one-pass --no-dither --preview
                --rotate --flip-h --flip-v --resize --hsv --balance'
        fi
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    if [[ -n $batch ]]; then
        _picvane_extensions picvane-convert gt
    elif ((names == 0)); then
        if [[ -n $input_letter ]]; then
            REPLY=''
        else
            _picvane_extensions picvane-convert jgt
        fi
    elif ((names == 1)); then
        _picvane_extensions picvane-convert "${output_letter:-jgtbo}"
    else
        COMPREPLY=()
        return
    fi
    _picvane_files "$cur" "$REPLY"
}

complete -F _picvane picvane
complete -F _picvanev picvanev
complete -F _picvane_convert picvane-convert
