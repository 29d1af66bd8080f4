#compdef cvn-console
#
# zsh completion for cvn-console.
#
# The console offers the words itself: run with CVN_COMPLETE=zsh and the words typed so far
# (their quoting removed), it prints one candidate per line from the same completion tree and
# cache as its prompt; compadd quotes them for the command line. Installed as
# /usr/share/zsh/vendor-completions/_cvn-console.

_cvn-console() {
    local program=${(Q)words[1]}
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    [[ $program == */* ]] || program=cvn-console
    # The word being completed may open a quote it has not closed yet; (Q) leaves that one.
    local current=${(Q)words[CURRENT]}
    [[ $current == [\"\']* ]] && current=${current[2,-1]}
    local -a candidates
    candidates=(${(f)"$(CVN_COMPLETE=zsh $program "${(@Q)words[2,CURRENT-1]}" "$current" 2>/dev/null)"})
    compadd -- $candidates
}

_cvn-console "$@"
