/*
 * Checks host lookup without leaving the machine. Names that would need the network are answered
 * by a fixed function, offline, passed in as the Resolver. The tests cover the dotted-digits
 * bypass, the exact error wording, and failures landing on the log stream and never on standard
 * output. They also drive the real getaddrinfo path, but only with local names, the empty name and
 * a name with an embedded NUL.
 */
#include "net/host_lookup.h"

#include <gtest/gtest.h>

namespace cvn::net {
namespace {

struct Screen {
  output::StringSink out;
  output::StringSink log;
  output::FormatSettings format;
  // The Streams point into this Screen, so it must outlive every call that uses them.
  output::Streams streams() { return {&out, &log, &format, nullptr}; }
};

// Name resolution outside this machine is not something a test may do: names that need the
// network are answered by this stand-in.
Result<std::vector<std::string>> offline(const std::string& name) {
  if (name == "two.example.test") return std::vector<std::string>{"192.0.2.7", "2001:db8::7"};
  // A successful lookup with no addresses, which resolveHost reports as "no results.".
  if (name == "empty.example.test") return std::vector<std::string>{};
  // Worded like systemResolve's failures, so the expected messages have the same shape as real
  // ones.
  return Error("lookup " + name + ": no such host");
}

TEST(LookupHostname, DottedDigitsComeBackUnchecked) {
  for (std::string text : {"999.1.1.1", "192.0.2.1", "0.0.0.0", "01.002.0003.4"}) {
    Screen screen;
    bool asked = false;
    // Records whether it was called, since the dotted form must never reach a resolver.
    auto resolver = [&](const std::string&) -> Result<std::vector<std::string>> {
      asked = true;
      return Error("not expected");
    };
    EXPECT_EQ(LookupHostname(screen.streams(), text, resolver), text);
    EXPECT_FALSE(asked) << text;
    EXPECT_EQ(screen.out.str(), "");
  }
}

TEST(LookupHostname, OtherTextIsResolved) {
  struct Case {
    std::string text;
    std::string want;
    std::string printed;
  } cases[] = {
      {"two.example.test", "192.0.2.7", ""},
      {"nosuch.invalid", "",
       "Lookup of 'nosuch.invalid' failed: lookup nosuch.invalid: no such host\n"},
      {"empty.example.test", "", "Lookup of 'empty.example.test' failed: no results.\n"},
      // Near misses of the dotted form go to the resolver.
      {"1.2.3", "", "Lookup of '1.2.3' failed: lookup 1.2.3: no such host\n"},
      {"1.2.3.4.5", "", "Lookup of '1.2.3.4.5' failed: lookup 1.2.3.4.5: no such host\n"},
      {"1.2.3.4 ", "", "Lookup of '1.2.3.4 ' failed: lookup 1.2.3.4 : no such host\n"},
      {"%s", "", "Lookup of '%s' failed: lookup %s: no such host\n"},
  };
  for (const auto& c : cases) {
    Screen screen;
    EXPECT_EQ(LookupHostname(screen.streams(), c.text, offline), c.want) << c.text;
    // Never on standard output, where a script may be reading a JSON line.
    EXPECT_EQ(screen.out.str(), "") << c.text;
    EXPECT_EQ(screen.log.str(), c.printed) << c.text;
    auto value = resolveHost(c.text, offline);
    // On failure resolveHost's own error text must equal the printed line without its trailing
    // newline.
    EXPECT_EQ(value.ok() ? *value : value.error().text() + "\n",
              c.want.empty() ? c.printed : c.want)
        << c.text;
  }
}

TEST(LookupHostname, SystemResolverForLocalNames) {
  Screen screen;
  // From the hosts file; no query leaves the machine.
  std::string localhost = LookupHostname(screen.streams(), "localhost");
  // Either family may come first, depending on the order of the hosts file.
  EXPECT_TRUE(localhost == "127.0.0.1" || localhost == "::1") << localhost;
  // "::1" is not dotted digits, so it goes to getaddrinfo, which returns numeric text unchanged.
  EXPECT_EQ(LookupHostname(screen.streams(), "::1"), "::1");
  EXPECT_EQ(screen.out.str(), "");
}

TEST(LookupHostname, SystemResolverFailures) {
  Screen screen;
  EXPECT_EQ(LookupHostname(screen.streams(), ""), "");
  EXPECT_EQ(screen.out.str(), "");
  EXPECT_EQ(screen.log.str(), "Lookup of '' failed: lookup : no such host\n");

  // The explicit length of 18 keeps the NUL, which systemResolve rejects before getaddrinfo would
  // see the shorter "localhost".
  auto embedded = systemResolve(std::string("localhost\0.invalid", 18));
  ASSERT_FALSE(embedded.ok());
  // The expected length of 39 keeps the NUL inside the message too.
  EXPECT_EQ(embedded.error().text(), std::string("lookup localhost\0.invalid: no such host", 39));
}

}  // namespace
}  // namespace cvn::net
