#pragma once
// Labelled lines and headings on the console log, byte sizes and small list helpers.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "output/streams.h"

namespace cvn::output {

// "%<width>s" and "%-<width>s" with the width counted in bytes (colour codes included), as
// the console's layouts are measured. A negative width justifies the other way.
std::string rightJustify(std::string_view text, int width);
std::string leftJustify(std::string_view text, int width);

// The number of characters in UTF-8 text: every byte that does not continue a sequence
// counts as one, so invalid text is still measured.
size_t characterCount(std::string_view text);
// The first `count` characters of `text` (as characterCount counts them): a cut never splits
// a multi-byte character.
std::string_view firstCharacters(std::string_view text, size_t count);

// One labelled line without the newline: `colour`, the label right-justified in `width`, a
// white colon (a space for an empty label), a reset, a space and the value.
std::string labelledLine(std::string_view colour, int width, std::string_view label,
                         std::string_view value);

// The label in the label colour right-justified in LabelWidth, a white colon and the value.
// An empty label leaves a space instead of the colon, so continuation lines align.
void String(const Streams& streams, std::string_view label, std::string_view value);
// The text in the heading colour.
void Heading(const Streams& streams, std::string_view text);
void NewLine(const Streams& streams);

// The size in B, KB, MB, GB or TB (steps of 1024, at most TB) with `precision` decimals and
// no space before the unit: 1536 at precision 2 gives "1.50KB".
std::string BytesToSize(int64_t bytes, int precision);
// A whole number of megabytes as text (anything else counts as 0), as BytesToSize at
// precision 0: "4096" gives "4GB".
std::string BytesToSizeRAM(std::string_view megabytes);

}  // namespace cvn::output
