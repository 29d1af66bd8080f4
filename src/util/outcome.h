#pragma once
// How a command went, as one value: the action returns it and the Handler alone turns it
// into script mode's exit status.
#include <optional>
#include <ostream>

namespace cvn {

class [[nodiscard]] Outcome {
 public:
  enum class Kind {
    Done,      // the command did what it was asked
    NotFound,  // what it names does not exist (or cannot be had from the API or the cache)
    Refused,   // the API or the operator said no
    Failed,    // a request, a program or a store failed
    Usage,     // no command or pattern takes the line
  };

  Outcome() = default;
  static Outcome Done() { return Outcome(Kind::Done); }
  static Outcome NotFound() { return Outcome(Kind::NotFound); }
  static Outcome Refused() { return Outcome(Kind::Refused); }
  static Outcome Failed() { return Outcome(Kind::Failed); }
  static Outcome Usage() { return Outcome(Kind::Usage); }
  // A program the command ran in the foreground (ssh) ended with `status`; script mode
  // passes it through.
  static Outcome Exited(int status) {
    Outcome o(status == 0 ? Kind::Done : Kind::Failed);
    o.status_ = status;
    return o;
  }
  // Done when `ok`, else Failed.
  static Outcome From(bool ok) { return ok ? Done() : Failed(); }

  Kind kind() const { return kind_; }
  bool ok() const { return kind_ == Kind::Done; }
  bool operator==(const Outcome& other) const {
    return kind_ == other.kind_ && status_ == other.status_;
  }

  const char* name() const {
    switch (kind_) {
      case Kind::Done:
        return "done";
      case Kind::NotFound:
        return "not found";
      case Kind::Refused:
        return "refused";
      case Kind::Failed:
        return "failed";
      case Kind::Usage:
        return "usage";
    }
    return "?";
  }

  // 0 for success, 1 for any failure or not found, 2 for a line nothing takes; a program's
  // own status when one was passed through.
  int exitStatus() const {
    if (status_) return *status_;
    switch (kind_) {
      case Kind::Done:
        return 0;
      case Kind::Usage:
        return 2;
      default:
        return 1;
    }
  }

 private:
  explicit Outcome(Kind kind) : kind_(kind) {}
  Kind kind_ = Kind::Done;
  std::optional<int> status_;
};

// For test messages.
inline std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
  return os << outcome.name() << " (status " << outcome.exitStatus() << ")";
}

}  // namespace cvn
