#pragma once
// Durations as the operator reads them: "1m54.25s", "850ms", "1.5µs", "0s".
#include <chrono>
#include <string>

namespace cvn::util {

// Hours, minutes and seconds with a decimal fraction of seconds and no trailing zeros
// (larger units only when needed, seconds always: "1h0m0s"); under a second the largest of
// ms, µs and ns that keeps the number at least 1. Negative values get a leading "-".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace cvn::util
