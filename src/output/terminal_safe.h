#pragma once
// Text that came from outside (the API, DNS, a compose document, the download host) made safe
// to print on a terminal: the console's own palette is the only source of escape sequences.
#include <string>
#include <string_view>

namespace cvn::output {

enum class Newlines { Show, Keep };

// Every control character shown visibly: the C0 controls and DEL in caret form (ESC as
// "^[", NUL as "^@", DEL as "^?"), the C1 controls and the Unicode bidi controls
// (U+202A–U+202E, U+2066–U+2069) as "\u202e". Tab stays; a newline stays only with
// Newlines::Keep (text meant to span lines). Invalid UTF-8 becomes U+FFFD.
std::string terminalSafe(std::string_view text, Newlines newlines = Newlines::Show);

// Whether terminalSafe would change the text.
bool isTerminalSafe(std::string_view text, Newlines newlines = Newlines::Show);

}  // namespace cvn::output
