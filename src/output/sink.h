#pragma once
// Where text goes. Views write to one of two sinks: the console log (coloured views, silent
// with SCRIPT=1) or standard output (help pages, machine-friendly output). Both are injected,
// so a test captures exactly what an operator would see.
#include <mutex>
#include <string>
#include <string_view>

namespace cvn::output {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view text) = 0;
};

// Writes to a file descriptor, retrying short writes.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view text) override;

 private:
  int fd_;
};

class NullSink final : public Sink {
 public:
  void write(std::string_view) override {}
};

// Collects everything written, for tests.
class StringSink final : public Sink {
 public:
  void write(std::string_view text) override {
    std::lock_guard lock(mu_);
    text_.append(text);
  }
  std::string str() const {
    std::lock_guard lock(mu_);
    return text_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    text_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::string text_;
};

FdSink& standardOutput();
FdSink& standardError();

}  // namespace cvn::output
