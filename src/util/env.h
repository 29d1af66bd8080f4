#pragma once
// The process environment (ENV, CLIENT_ID, SCRIPT, HOME and the CVN_ settings), behind one
// lock so that background tasks may read it while the main thread switches environments.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace cvn::util {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> lookup(const std::string& name) const = 0;
  virtual void set(const std::string& name, const std::string& value) = 0;

  std::string get(const std::string& name) const { return lookup(name).value_or(""); }
};

// The real process environment. set() also updates the C environment, so programs started
// later (ssh, ssh-keygen) inherit the change.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> lookup(const std::string& name) const override;
  void set(const std::string& name, const std::string& value) override;

 private:
  mutable std::mutex mu_;
};

// An environment held in memory, for tests.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::optional<std::string> lookup(const std::string& name) const override;
  void set(const std::string& name, const std::string& value) override;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> values_;
};

ProcessEnvironment& processEnvironment();

}  // namespace cvn::util
