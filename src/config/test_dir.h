/*
 * Helpers for tests that write, read and inspect files under a temporary directory. Each one takes
 * plain string paths and goes through std::filesystem and binary streams, so text round-trips byte
 * for byte.
 */
#pragma once
// Files in a temporary directory, for the configuration tests.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "util/temp_dir.h"

namespace cvn::config::testing {

using TempDir = util::TempDir;

inline void writeText(const std::string& path, const std::string& text) {
  // Parent directories are made first, so a test can write a nested path in one call. The stream
  // is a temporary, closed and flushed when the statement ends.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline unsigned modeOf(const std::string& path) {
  // The mask keeps the owner, group and other bits and drops set-id and sticky bits, so a file
  // made rw-r--r-- compares equal to 0644.
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
}

// Names of the entries of `dir` that end with `suffix`, sorted.
inline std::vector<std::string> filesEndingWith(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace cvn::config::testing
