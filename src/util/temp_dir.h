/*
 * Creates a uniquely named directory under the system temp path with mkdtemp and removes it
 * recursively on destruction. Copying is deleted, so exactly one object removes it.
 */
#pragma once
// A temporary directory for tests and benchmarks, removed with everything in it.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace cvn::util {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "cvn") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // When mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(name.data())) path_ = name.data();
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace cvn::util
