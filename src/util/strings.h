#pragma once
// Text helpers shared by every module: splitting, joining, trimming (Unicode white space),
// the no-break-space convention for words and Go-style quoting for messages.
#include <string>
#include <string_view>
#include <vector>

namespace cvn::util {

// U+00A0 NO-BREAK SPACE in UTF-8: stands for a space inside one word.
inline constexpr std::string_view kNbsp = "\xC2\xA0";

// Splits on every occurrence of `sep`: "a  b" on ' ' gives {"a", "", "b"}; "" gives {""}.
std::vector<std::string> split(std::string_view text, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// Removes leading and trailing white space as Unicode defines it (U+00A0 included).
std::string trimSpace(std::string_view text);
// The words of `text`: the runs between white space as trimSpace knows it; none for blank
// text.
std::vector<std::string> fields(std::string_view text);
// Every byte outside the unreserved characters of URIs as %XX (upper-case hex): the text can
// then be one path segment or query value without changing the address around it.
std::string percentEncode(std::string_view text);

std::string toLower(std::string_view text);
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
// Whether `list` holds exactly `text`.
bool FindInSlice(const std::vector<std::string>& list, std::string_view text);

// Replaces at most `limit` spaces, from the left, by U+00A0.
std::string spacesToNbsp(std::string_view text, int limit);
// Turns every U+00A0 back into a plain space.
std::string nbspToSpaces(std::string_view text);

// Double-quoted form with escapes: backslash, double quote and non-printable characters
// escaped (\n, \t, \x01, \u00a0, ...); printable non-ASCII characters as they are.
std::string quote(std::string_view text);

// `text` with its first character in title case (see titleCase); the rest as it is.
std::string upperFirst(std::string_view text);
// Each word with its first letter in title case: its capital (é gives É, я gives Я), or for
// the Latin digraphs their title form (dž gives Dž). Letters without a one-letter capital
// (ß) and other characters stay; bytes that are no UTF-8 are kept as they are. Words are
// separated by ASCII other than letters, digits and "_", and by white space.
std::string titleCase(std::string_view text);

// Decodes one UTF-8 code point at `pos`; returns -1 for an invalid byte (consuming one byte).
int decodeUtf8(std::string_view text, size_t& pos);
void appendUtf8(std::string& out, int codepoint);
}  // namespace cvn::util
