# bash completion for cvn-console.
#
# The console offers the words itself: run with CVN_COMPLETE=bash and the words typed so far,
# it prints one candidate per line, already quoted for the command line, from the same
# completion tree and cache as its prompt. Installed as
# /usr/share/bash-completion/completions/cvn-console; `source` it to try it by hand.

_cvn_console() {
    local program=${COMP_WORDS[0]}
    case $program in
        "~/"*) program=$HOME/${program#"~/"} ;;
        */*) ;;
        *) program=cvn-console ;;
    esac
    mapfile -t COMPREPLY < <(CVN_COMPLETE=bash "$program" "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)
}

complete -F _cvn_console cvn-console
