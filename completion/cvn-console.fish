# fish completion for cvn-console.
#
# The console offers the words itself: run with CVN_COMPLETE=fish, the earlier words (their
# quoting removed) and the word being completed as typed, it prints one candidate per line
# from the same completion tree and cache as its prompt; fish quotes them for the command line.
# Installed as /usr/share/fish/vendor_completions.d/cvn-console.fish.

function __cvn_console_complete
    set -l words (commandline -opc)
    set -l program $words[1]
    string match -q -- '*/*' $program; or set program cvn-console
    env CVN_COMPLETE=fish $program $words[2..-1] (commandline -ct) 2>/dev/null
end

complete -c cvn-console -f -a '(__cvn_console_complete)'
