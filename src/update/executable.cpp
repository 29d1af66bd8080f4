/*
 * Finds the running program's file by reading the link /proc/self/exe and turning its target into
 * a plain path. Executable reads the link, and executablePath strips the kernel's " (deleted)"
 * marks. cleanPath then reduces the result lexically without consulting the file system.
 */
#include "update/executable.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "util/strings.h"

namespace cvn::update {

namespace {

const std::string kDeleted = " (deleted)";

}  // namespace

Result<std::string> Executable() {
  std::vector<char> buf(4096);
  // readlink does not report truncation, so a result that fills the buffer is retried with twice
  // the space; only a shorter result is known to be whole.
  while (true) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // errno is read right after the failing call, before anything else can change it.
    if (n < 0) return Error::Plain("readlink /proc/self/exe: " + std::string(std::strerror(errno)));
    if (static_cast<size_t>(n) < buf.size()) {
      return executablePath(std::string(buf.data(), static_cast<size_t>(n)));
    }
    buf.resize(buf.size() * 2);
  }
}

std::string executablePath(std::string linkTarget) {
  if (util::endsWith(linkTarget, kDeleted)) linkTarget.resize(linkTarget.size() - kDeleted.size());
  if (util::startsWith(linkTarget, kDeleted)) linkTarget.erase(0, kDeleted.size());
  return cleanPath(linkTarget);
}

std::string cleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string> parts;
  size_t leadingUp = 0;  // ".." parts that climb above a relative path's start
  for (const std::string& part : util::split(path, '/')) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
    } else if (!parts.empty()) {
      parts.pop_back();
    } else if (!rooted) {
      ++leadingUp;
    }
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < leadingUp; ++i) out += i == 0 ? ".." : "/..";
  for (const std::string& part : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  // Cancelled relative paths such as "a/.." leave out empty, which becomes ".".
  return out.empty() ? "." : out;
}

}  // namespace cvn::update
