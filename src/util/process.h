#pragma once
// Running an external program (ssh, ssh-keygen, xdg-open) and waiting for it.
#include <string>
#include <vector>

#include "util/interrupt.h"
#include "util/result.h"

namespace cvn::util {

// Runs `program` (looked up in PATH when it has no slash) with `args`; standard input is
// /dev/null, standard error is inherited. Returns the collected standard output, or an error
// when the program cannot be started ("fork/exec <program>: <reason>") or ends with a
// non-zero status ("exit status N"). With `interrupt`, a raised flag stops the program (or
// keeps it from starting): the operator's Ctrl-C may come just before the child exists.
Result<std::string> runCapture(const std::string& program, const std::vector<std::string>& args,
                               const InterruptFlag* interrupt = nullptr);

// Quotes one word for a POSIX shell, so that the shell passes it on unchanged as one
// argument: 'it'\''s'.
std::string shellQuote(const std::string& word);

}  // namespace cvn::util
