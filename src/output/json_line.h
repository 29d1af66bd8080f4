#pragma once
// The script-mode form of a record: one line of compact JSON.
#include <nlohmann/json.hpp>

#include <string>

#include "output/sink.h"

namespace cvn::output {

// Compact JSON (no spaces) with keys in insertion order. "<", ">", "&", U+2028 and U+2029
// are written as \u escapes so the line is safe to embed in HTML and JavaScript; invalid
// UTF-8 becomes U+FFFD; numbers use the shortest form that reads back the same.
std::string jsonLine(const nlohmann::ordered_json& value);

// jsonLine plus "\n", in one write.
void writeJsonLine(Sink& out, const nlohmann::ordered_json& value);

}  // namespace cvn::output
